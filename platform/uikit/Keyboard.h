#pragma once
// The keyboard's notifications as the platform posts them: the names, and
// its frames in the user info as {"x", "y", "width", "height"} objects in
// screen coordinates. Nothing here shows a keyboard; the desktop front-end
// and tests post these.

#include "platform/foundation/ValueFwd.h"
#include "platform/uikit/Geometry.h"

#include <optional>
#include <string_view>

namespace ui {

class Keyboard {
public:
    static constexpr const char* kWillShowNotification = "UIKeyboardWillShowNotification";
    static constexpr const char* kWillHideNotification = "UIKeyboardWillHideNotification";
    static constexpr const char* kFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
    static constexpr const char* kFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";

    // A user info holding both frames.
    static ns::Value userInfo(const Rect& frameBegin, const Rect& frameEnd);
    // The frame under the key; none when it is missing or not four numbers.
    static std::optional<Rect> frame(const ns::Value& userInfo, std::string_view key);
};

}  // namespace ui
