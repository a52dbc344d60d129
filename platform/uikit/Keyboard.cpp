/*
 * Announces the keyboard's coming and going through the default notification center. Beginning and
 * ending input post the same two frames in opposite order, resting and off-screen, both worked out
 * afresh from the screen, device idiom and status bar orientation. The frames travel as plain
 * values in the user info, which userInfo() writes and frame() reads back with checks.
 */
#include "platform/uikit/Keyboard.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Screen.h"

#include <cmath>
#include <string>

namespace ui {

namespace {

ns::Value frameValue(const Rect& r)
{
    return { { "x", r.origin.x }, { "y", r.origin.y }, { "width", r.size.width }, { "height", r.size.height } };
}

// The system keyboard's depth in points.
double keyboardDepth(bool landscape)
{
    if (Device::current().userInterfaceIdiom() == Device::Idiom::Pad)
        return landscape ? 352 : 264;
    return landscape ? 162 : 216;
}

void post(const char* name, const Rect& begin, const Rect& end)
{
    auto& center = ns::NotificationCenter::defaultCenter();
    ns::Value info = Keyboard::userInfo(begin, end);
    // The show or hide notification goes out before the frame change, and both carry the same user
    // info.
    center.post(name, nullptr, info);
    center.post(Keyboard::kWillChangeFrameNotification, nullptr, info);
}

}  // namespace

ns::Value Keyboard::userInfo(const Rect& frameBegin, const Rect& frameEnd)
{
    return { { kFrameBeginUserInfoKey, frameValue(frameBegin) }, { kFrameEndUserInfoKey, frameValue(frameEnd) } };
}

std::optional<Rect> Keyboard::frame(const ns::Value& userInfo, std::string_view key)
{
    // The type is checked before each lookup, so a user info of another shape gives no frame.
    if (!userInfo.is_object())
        return std::nullopt;
    auto it = userInfo.find(std::string(key));
    if (it == userInfo.end() || !it->is_object())
        return std::nullopt;
    double parts[4];
    const char* names[4] = { "x", "y", "width", "height" };
    for (int i = 0; i < 4; ++i) {
        auto field = it->find(names[i]);
        // Infinite and NaN numbers are refused too, so a frame returned here has four finite
        // parts.
        if (field == it->end() || !field->is_number() || !std::isfinite(field->get<double>()))
            return std::nullopt;
        parts[i] = field->get<double>();
    }
    return Rect { { parts[0], parts[1] }, { parts[2], parts[3] } };
}

Rect Keyboard::restingFrame()
{
    // Screen coordinates stay those of the upright phone: in landscape the
    // keyboard stands along a long side.
    const Rect screen = Screen::main().bounds();
    const double w = screen.width();
    const double h = screen.height();
    const InterfaceOrientation orientation = Application::shared().statusBarOrientation();
    const double depth = keyboardDepth(Application::isLandscape(orientation));
    switch (orientation) {
    case InterfaceOrientation::PortraitUpsideDown: return { { 0, 0 }, { w, depth } };
    // On a phone with a 320 by 568 screen the landscape depth is 162, so this strip starts at x
    // 158 and is 162 wide and 568 high.
    case InterfaceOrientation::LandscapeRight: return { { w - depth, 0 }, { depth, h } };
    case InterfaceOrientation::LandscapeLeft: return { { 0, 0 }, { depth, h } };
    case InterfaceOrientation::Portrait: break;
    }
    return { { 0, h - depth }, { w, depth } };
}

Rect Keyboard::offScreenFrame()
{
    // Starts from the resting frame and changes only the origin along the sliding axis, so size
    // and the other coordinate match in both frames. In the 320-wide LandscapeRight case x goes
    // from 158 to 320, just past the screen's edge.
    Rect frame = restingFrame();
    const Rect screen = Screen::main().bounds();
    switch (Application::shared().statusBarOrientation()) {
    case InterfaceOrientation::PortraitUpsideDown: frame.origin.y = -frame.height(); break;
    case InterfaceOrientation::LandscapeRight: frame.origin.x = screen.width(); break;
    case InterfaceOrientation::LandscapeLeft: frame.origin.x = -frame.width(); break;
    case InterfaceOrientation::Portrait: frame.origin.y = screen.height(); break;
    }
    return frame;
}

void Keyboard::inputDidBegin() { post(kWillShowNotification, offScreenFrame(), restingFrame()); }

void Keyboard::inputDidEnd() { post(kWillHideNotification, restingFrame(), offScreenFrame()); }

}  // namespace ui
