#pragma once
// A short white text in a rounded translucent black box over the screen on
// top of the first window, inside the window: fades in, fades out after its
// duration or when tapped, and goes once faded, or with its screen. One
// toast at a time: a new one replaces the box of the old at once. Main
// thread only.

#include "social/platforms/CVSocialToastSettings.h"

#include "platform/foundation/Timer.h"

#include <memory>
#include <string>

namespace ui {
class Button;
class View;
class Window;
}  // namespace ui

class CVSocialToast : public std::enable_shared_from_this<CVSocialToast> {
public:
    static constexpr int kToastTag = 6984678;
    static constexpr int kPlainType = -99996;
    static constexpr double kEdgeDistance = 45;

    // A toast for the text; it lives while shown.
    static std::shared_ptr<CVSocialToast> makeText(std::string text);
    explicit CVSocialToast(std::string text);
    ~CVSocialToast();

    // Its own settings: on first use a copy of the shared ones.
    CVSocialToastSettings& theSettings();
    CVSocialToast& setDuration(long milliseconds);
    CVSocialToast& setGravity(int gravity);
    CVSocialToast& setGravity(int gravity, int offsetLeft, int offsetTop);
    CVSocialToast& setPostion(ui::Point position);

    // Nothing when the settings are hidden.
    void show();
    void show(int type);
    // Fades the box out, then takes it from the window.
    void hideToast();
    // Takes the box from the window at once.
    void removeToast();

    const std::string& text() const { return m_text; }
    int offsetLeft() const { return m_offsetLeft; }
    int offsetTop() const { return m_offsetTop; }
    // The box while shown.
    std::shared_ptr<ui::Button> view() const { return m_view; }

    // The box for a text size, image size and location (no image: zero size).
    static ui::Rect toastFrame(ui::Size textSize, ui::Size imageSize, bool hasImage, int imageLocation);

private:
    const CVSocialToastSettings& activeSettings() const;
    ui::Point centreIn(const ui::Window& window, const CVSocialToastSettings& settings) const;

    std::string m_text;
    std::unique_ptr<CVSocialToastSettings> m_settings;
    int m_offsetLeft { 0 };
    int m_offsetTop { 0 };
    std::shared_ptr<ui::Button> m_view;
    // The run loop owns the timer (and through it the toast while it shows).
    std::weak_ptr<ns::Timer> m_timer;
};
