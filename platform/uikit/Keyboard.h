#pragma once
// The keyboard's notifications as the platform posts them: the names, and
// its frames in the user info as {"x", "y", "width", "height"} objects in
// screen coordinates. Nothing here draws a keyboard, but a text input that
// becomes first responder brings the phone's keyboard up (the will-show and
// will-change-frame notifications) and the last one to resign takes it down
// again, so screens lay themselves out as on the phone.

#include "platform/foundation/ValueFwd.h"
#include "platform/uikit/Geometry.h"

#include <optional>
#include <string_view>

namespace ui {

class Keyboard {
public:
    static constexpr const char* kWillShowNotification = "UIKeyboardWillShowNotification";
    static constexpr const char* kWillHideNotification = "UIKeyboardWillHideNotification";
    static constexpr const char* kWillChangeFrameNotification = "UIKeyboardWillChangeFrameNotification";
    static constexpr const char* kFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
    static constexpr const char* kFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";

    // A user info holding both frames.
    static ns::Value userInfo(const Rect& frameBegin, const Rect& frameEnd);
    // The frame under the key; none when it is missing or not four numbers.
    static std::optional<Rect> frame(const ns::Value& userInfo, std::string_view key);

    // Where the keyboard rests at the interface's bottom edge, for the
    // status bar's orientation and the device's idiom; it slides in from
    // just beyond that edge.
    static Rect restingFrame();
    static Rect offScreenFrame();

    // The responder chain calls these when a text input starts or ends
    // editing with no other one taking over.
    static void inputDidBegin();
    static void inputDidEnd();
};

}  // namespace ui
