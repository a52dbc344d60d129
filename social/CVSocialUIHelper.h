#pragma once
// The share screens' navigation bars and bar buttons, by the sharing theme
// (1 light, anything else dark), and the host application's bar given back
// when a share screen goes. The shared instance only remembers whether the
// bar was translucent before the share screens first styled it.
// Main thread only.

#include "platform/uikit/Image.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {
class BarButtonItem;
class Button;
class Label;
class NavigationBar;
class ViewController;
}  // namespace ui

class CVSocialUIHelper {
public:
    static constexpr int kLightTheme = 1;

    static CVSocialUIHelper& shareInstance();

    bool isSetTranslucent() const { return m_isSetTranslucent; }
    bool isTranslucent() const { return m_isTranslucent; }
    // Tests: forgets the recorded translucency.
    void reset() { m_isSetTranslucent = m_isTranslucent = false; }

    // Records the bar's translucency the first time, then makes it opaque.
    static void setTranslucent(ui::NavigationBar& bar);
    static void customNavBar(ui::NavigationBar& bar, int theme);
    // Gives back a bar that was translucent before the first styling; an
    // opaque one keeps the share screens' look.
    static void setNavigationBarTranslucent(ui::NavigationBar& bar);
    // The title in the share screens' grey-blue, system font 18.
    static void customNavigationItem(ui::Label& title);

    static void customNavBackButton(ui::Button& button, const std::string& title, int theme);
    static void customNavButton(ui::Button& button, int theme);
    static void customNavPostButton(ui::Button& button, int theme);
    static void customNavRefreshButton(ui::Button& button, int theme);
    // A bar item that shows the styled button's image, or its title when it
    // has none.
    static std::shared_ptr<ui::BarButtonItem> barButtonItem(
        const ui::Button& button, const void* target, std::function<void()> action);
    // The bar item of a back button styled for the theme.
    static std::shared_ptr<ui::BarButtonItem> backBarButtonItem(
        const std::string& title, int theme, const void* target, std::function<void()> action);

    // On a tablet, the panel the screen's navigation controller is shown in
    // (its form sheet); none on a phone or for a navigation that fills the
    // window, which is left as it is.
    static ui::View* tabletPanel(const ui::ViewController& screen);
    // That panel takes these bounds, keeping its centre.
    static void setTabletPanelBounds(ui::ViewController& screen, const ui::Rect& bounds);
    // The image drawn into that many points (list icons, avatars).
    static ui::Image scaleToSize(ui::Size size, const ui::Image& image);

private:
    bool m_isSetTranslucent { false };
    bool m_isTranslucent { false };
};
