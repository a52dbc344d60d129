/*
 * Gives the sharing screens their look: navigation bars, bar buttons, the panel size on tablets
 * and scaled images. The theme number picks between the light set and one other look for the
 * remaining values. Buttons are styled first and then turned into bar items, which take over just
 * an image or a title. The shared helper object remembers whether the first bar it styled was
 * translucent, so that this can be restored afterwards.
 */
#include "social/CVSocialUIHelper.h"

#include "platform/graphics/Image.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"

namespace {

ui::Color titleColour() { return ui::Color::fromRGB255(70, 79, 97); }

// Changes the size only; the button stays at its present origin.
void frame50x30(ui::Button& button)
{
    ui::Rect frame = button.frame();
    button.setFrame({ frame.minX(), frame.minY(), 50, 30 });
}

}  // namespace

// Allocated once and never deleted, so it can still be used while other statics are destroyed at
// exit.
CVSocialUIHelper& CVSocialUIHelper::shareInstance()
{
    static CVSocialUIHelper* helper = new CVSocialUIHelper;
    return *helper;
}

void CVSocialUIHelper::setTranslucent(ui::NavigationBar& bar)
{
    CVSocialUIHelper& helper = shareInstance();
    // Only the first call records the state, because the bar is made opaque right below. Reading
    // the same bar again would give false, and the original setting would be lost. The one record
    // serves for whichever bar is passed later.
    if (!helper.m_isSetTranslucent) {
        helper.m_isTranslucent = bar.isTranslucent();
        helper.m_isSetTranslucent = true;
    }
    bar.setTranslucent(false);
}

// In the light theme the title label is styled as well; otherwise the title keeps its look.
void CVSocialUIHelper::customNavBar(ui::NavigationBar& bar, int theme)
{
    setTranslucent(bar);
    if (theme == kLightTheme) {
        customNavigationItem(*bar.titleLabel());
        bar.setBackgroundImage(ui::Image::named("CVSocialSDKResourcesNew.bundle/Buttons/CVS_nav_bar_bg_white"));
    } else {
        bar.setBackgroundImage(ui::Image::named("CVSocialSDKResourcesNew.bundle/Buttons/CVS_nav_bar_bg"));
    }
}

// Undoes customNavBar and so belongs after it. If the recorded bar was opaque, nothing is changed
// and the background image stays; otherwise the empty image takes the place of the one
// customNavBar set.
void CVSocialUIHelper::setNavigationBarTranslucent(ui::NavigationBar& bar)
{
    if (!shareInstance().m_isTranslucent)
        return;
    bar.setTranslucent(true);
    bar.setBackgroundImage(ui::Image());
}

void CVSocialUIHelper::customNavigationItem(ui::Label& title)
{
    title.setFont(cg::Font::systemFont(18));
    title.setTextColor(titleColour());
    title.setBackgroundColor(ui::Color::clear());
}

void CVSocialUIHelper::customNavBackButton(ui::Button& button, const std::string& title, int theme)
{
    frame50x30(button);
    // The light look is an image alone and the title is not used. The other look needs the title,
    // set for both states so that the text stays the same while pressed.
    if (theme == kLightTheme) {
        button.setImage(ui::Image::named("CVSocialSDKResourcesNew.bundle/Buttons/CVS_nav_button_back"));
        return;
    }
    button.titleLabel()->setFont(cg::Font::boldSystemFont(13));
    button.setTitle(title);
    button.setTitle(title, ui::Control::Highlighted);
    button.setBackgroundImage(ui::Image::named("CVSocialSDKResourcesNew.bundle/OtherTheme/CVS_nav_back_button_normal"));
    button.setBackgroundImage(ui::Image::named("CVSocialSDKResourcesNew.bundle/OtherTheme/CVS_nav_back_button_tap"),
        ui::Control::Highlighted);
}

// Outside the light theme this sets just the size. The post and refresh buttons come here for that
// case and differ from this one by their light image only.
void CVSocialUIHelper::customNavButton(ui::Button& button, int theme)
{
    frame50x30(button);
    if (theme == kLightTheme)
        button.setImage(ui::Image::named("CVSocialSDKResourcesNew.bundle/Buttons/CVS_nav_button_close"));
}

void CVSocialUIHelper::customNavPostButton(ui::Button& button, int theme)
{
    if (theme != kLightTheme)
        return customNavButton(button, theme);
    frame50x30(button);
    button.setImage(ui::Image::named("CVSocialSDKResourcesNew.bundle/Buttons/CVS_nav_button_send"));
}

void CVSocialUIHelper::customNavRefreshButton(ui::Button& button, int theme)
{
    if (theme != kLightTheme)
        return customNavButton(button, theme);
    frame50x30(button);
    button.setImage(ui::Image::named("CVSocialSDKResourcesNew.bundle/Buttons/CVS_nav_button_refresh"));
}

// An image wins over a title. Font, size and background image of the button are not carried over,
// so a back button titled "Back" outside the light theme becomes a plain item with the text
// "Back".
std::shared_ptr<ui::BarButtonItem> CVSocialUIHelper::barButtonItem(
    const ui::Button& button, const void* target, std::function<void()> action)
{
    ui::Image image = button.imageForState(ui::Control::Normal);
    if (!image.isNull())
        return std::make_shared<ui::BarButtonItem>(image, ui::BarButtonItem::Style::Plain, target, std::move(action));
    return std::make_shared<ui::BarButtonItem>(
        button.titleForState(ui::Control::Normal), ui::BarButtonItem::Style::Plain, target, std::move(action));
}

std::shared_ptr<ui::BarButtonItem> CVSocialUIHelper::backBarButtonItem(
    const std::string& title, int theme, const void* target, std::function<void()> action)
{
    // Serves only to carry the style; the item is made from its image or title, and the button
    // ends with this call.
    ui::Button back;
    customNavBackButton(back, title, theme);
    return barButtonItem(back, target, std::move(action));
}

// Finds the view that holds the navigation controller's view. Gives null on other devices, without
// a navigation controller, or before its view is in a parent view. isViewLoaded is asked first so
// that the search does not itself cause the view to load.
ui::View* CVSocialUIHelper::tabletPanel(const ui::ViewController& screen)
{
    if (ui::Device::current().userInterfaceIdiom() != ui::Device::Idiom::Pad)
        return nullptr;
    ui::NavigationController* navigation = screen.navigationController();
    ui::View* panel = navigation && navigation->isViewLoaded() ? navigation->view()->superview() : nullptr;
    // Resizing the window would shrink the whole app.
    return panel && !dynamic_cast<ui::Window*>(panel) ? panel : nullptr;
}

void CVSocialUIHelper::setTabletPanelBounds(ui::ViewController& screen, const ui::Rect& bounds)
{
    // Without a panel the call has no effect, so screens can make it on phones too.
    if (ui::View* panel = tabletPanel(screen))
        panel->setBounds(bounds);
}

// Falls back to the image passed in when it has no bitmap or the scaling fails, so callers must
// not rely on the result having the requested size.
ui::Image CVSocialUIHelper::scaleToSize(ui::Size size, const ui::Image& image)
{
    if (!image.cgImage())
        return image;
    auto scaled = image.cgImage()->scaled(size);
    return scaled ? ui::Image(*scaled) : image;
}
