/*
 * Carries a dialog from show() to its dismissal and draws its panel. Taps and keys all end in
 * clickButtonAtIndex, which reports the click and then dismisses; dismissal reports before and
 * after the dialog leaves its window. One list owns the dialogs on screen, while a second only
 * records what was shown and is not touched by dismissal. The m_visible flag guards both ends, so
 * showing a visible dialog or dismissing a hidden one does nothing.
 */
#include "platform/uikit/Dialog.h"

#include "platform/foundation/Records.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Window.h"

#include <algorithm>

namespace ui {

namespace {

// Dialogs live on the main thread; a shown one is kept alive here until it
// is dismissed, as the platform keeps it.
std::vector<std::shared_ptr<Dialog>>& visible()
{
    static std::vector<std::shared_ptr<Dialog>> dialogs;
    return dialogs;
}

std::vector<std::shared_ptr<Dialog>>& shown()
{
    static std::vector<std::shared_ptr<Dialog>> dialogs;
    return dialogs;
}

}  // namespace

Dialog::~Dialog() = default;

std::vector<std::shared_ptr<Dialog>> Dialog::visibleDialogs()
{
    return visible();
}

const std::vector<std::shared_ptr<Dialog>>& Dialog::shownDialogs()
{
    return shown();
}

void Dialog::clearShownDialogs()
{
    shown().clear();
}

void Dialog::setTitle(std::string title)
{
    m_title = std::move(title);
    setNeedsDisplay();
}

void Dialog::setMessage(std::string message)
{
    m_message = std::move(message);
    setNeedsDisplay();
}

int Dialog::addButtonWithTitle(std::string title)
{
    m_buttons.push_back(std::move(title));
    setNeedsDisplay();
    // The new button is the last one, so the first call returns 0 and the second 1.
    return numberOfButtons() - 1;
}

std::string Dialog::buttonTitleAtIndex(int index) const
{
    return index >= 0 && index < numberOfButtons() ? m_buttons[index] : std::string();
}

void Dialog::show()
{
    if (m_visible)
        return;
    // The dialog must already be owned by a shared_ptr; shared_from_this throws otherwise, which
    // rules out a dialog on the stack.
    auto self = std::static_pointer_cast<Dialog>(shared_from_this());
    m_visible = true;
    visible().push_back(self);
    ns::appendRecord(shown(), self);
    auto window = Application::shared().keyWindow();
    // Without a key window the dialog takes the screen's size and joins no view tree, yet it
    // counts as visible and its buttons can be clicked from code.
    setFrame(window ? window->bounds() : Screen::main().bounds());
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    if (window)
        window->addSubview(self);
}

void Dialog::clickButtonAtIndex(int index)
{
    if (!m_visible)
        return;
    // The callbacks may drop the last outside reference, and dismissal drops the one in visible();
    // this one keeps the members valid until the end.
    auto keepAlive = shared_from_this();
    notifyClicked(index);
    // If the clicked callback has already dismissed the dialog, this call finds m_visible false
    // and returns, so the dismissal is reported once.
    dismissWithClickedButtonIndex(index, true);
}

void Dialog::dismissWithClickedButtonIndex(int index, bool)
{
    if (!m_visible)
        return;
    auto keepAlive = shared_from_this();
    notifyWillDismiss(index);
    // Cleared before the view is removed and the did-dismiss callback runs: a further dismissal
    // from there returns early, and the callback may show the dialog again.
    m_visible = false;
    removeFromSuperview();
    std::erase_if(visible(), [this](const auto& d) { return d.get() == this; });
    notifyDidDismiss(index);
}

void Dialog::touchesEnded(const std::vector<Touch>& touches)
{
    if (touches.empty())
        return;
    Point p = touches.front().locationInView(this);
    // The first button that contains the point wins. A touch that ends outside every button leaves
    // the dialog up.
    for (int i = 0; i < numberOfButtons(); ++i)
        if (buttonFrame(i).contains(p)) {
            clickButtonAtIndex(i);
            return;
        }
}

bool Dialog::cancelByKey()
{
    // False tells the caller that no button was pressed; the dialog then stays as it is.
    if (m_cancelButtonIndex == kNoButton)
        return false;
    clickButtonAtIndex(m_cancelButtonIndex);
    return true;
}

bool Dialog::pressDefaultByKey()
{
    int index = defaultButtonIndex();
    if (index == kNoButton)
        return false;
    clickButtonAtIndex(index);
    return true;
}

void Dialog::drawPanel(cg::Context& context, const Rect& textBox)
{
    context.setFillColor(Color::black().withAlpha(0.4));
    context.fillRect(bounds());
    Rect panel = panelFrame();
    context.setFillColor(Color::fromRGB(0xF7F7F7));
    context.fillRect(panel);

    // Top of the next text. A title whose drawn box ends at 60 puts the message at 64; without a
    // title the message starts at the top of the text box.
    double y = textBox.minY();
    const cg::Font titleFont = cg::Font::boldSystemFont(17);
    const cg::Font messageFont = cg::Font::systemFont(13);
    context.setFillColor(Color::black());
    if (!m_title.empty())
        y = context.drawText(m_title, Rect { textBox.minX(), y, textBox.width(), textBox.maxY() - y }, titleFont,
                        cg::LineBreakMode::WordWrap, cg::TextAlignment::Center)
                .maxY()
            + 4;
    if (!m_message.empty())
        context.drawText(m_message, Rect { textBox.minX(), y, textBox.width(), textBox.maxY() - y }, messageFont,
            cg::LineBreakMode::WordWrap, cg::TextAlignment::Center);

    const cg::Font buttonFont = cg::Font::systemFont(17);
    for (int i = 0; i < numberOfButtons(); ++i) {
        Rect button = buttonFrame(i);
        context.setFillColor(Color::fromRGB(0xC8C7CC));
        context.fillRect({ button.minX(), button.minY(), button.width(), 0.5 });
        // Only a button that starts right of the panel's edge gets a vertical line, which parts
        // buttons lying side by side; stacked ones get just the line above.
        if (button.minX() > panel.minX())
            context.fillRect({ button.minX(), button.minY(), 0.5, button.height() });
        // The cancel button stands out by the bold font of the title.
        const cg::Font& font = i == m_cancelButtonIndex ? titleFont : buttonFont;
        cg::TextLayout title = context.layoutText(m_buttons[i], font);
        context.setFillColor(Color::fromRGB(0x007AFF));
        context.drawText(title, Point { button.midX() - title.size().width / 2, button.midY() - title.size().height / 2 });
    }
}

}  // namespace ui
