/*
 * Keeps one line of text, edits it at its end and draws it with its border, placeholder or
 * bullets, and caret. Typing and deleting both go through replace, which asks the delegate,
 * changes the text, then tells targets and observers; setText skips all of that and only redraws.
 * Starting and ending the editing likewise ask the delegate before the base class is called. The
 * delegate is held weakly, and without one everything is allowed.
 */
#include "platform/uikit/TextField.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/TextCaret.h"

#include <algorithm>
#include <optional>

namespace ui {

TextField::TextField(Rect frame)
    : Control(frame)
{
}

void TextField::setText(std::string text)
{
    m_text = std::move(text);
    setNeedsDisplay();
}

void TextField::setPlaceholder(std::string placeholder)
{
    m_placeholder = std::move(placeholder);
    setNeedsDisplay();
}

void TextField::setFont(const cg::Font& font)
{
    m_font = font;
    setNeedsDisplay();
}

void TextField::setTextColor(const Color& color)
{
    m_textColor = color;
    setNeedsDisplay();
}

void TextField::setTextAlignment(cg::TextAlignment alignment)
{
    m_alignment = alignment;
    setNeedsDisplay();
}

void TextField::setBorderStyle(BorderStyle style)
{
    m_borderStyle = style;
    setNeedsDisplay();
}

void TextField::setSecureTextEntry(bool secure)
{
    m_secure = secure;
    setNeedsDisplay();
}

// ---- Editing ----------------------------------------------------------------

void TextField::endTracking(const Touch&, bool inside)
{
    if (inside)
        becomeFirstResponder();
}

bool TextField::becomeFirstResponder()
{
    // A field already editing answers before the delegate is asked, so a second tap does not ask
    // it to begin again.
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this))
        return false;
    return Control::becomeFirstResponder();
}

bool TextField::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    // A refusal here keeps the field first responder and the editing goes on.
    if (auto d = delegate(); d && !d->textFieldShouldEndEditing(*this))
        return false;
    return Control::resignFirstResponder();
}

void TextField::didBecomeFirstResponder()
{
    // The delegate hears first, then the control's targets, then observers of the notification;
    // the end of editing keeps the same order.
    if (auto d = delegate())
        d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(EditingDidBegin);
    ns::NotificationCenter::defaultCenter().post(kTextDidBeginEditingNotification, this);
    setNeedsDisplay();
}

void TextField::didResignFirstResponder()
{
    if (auto d = delegate())
        d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(EditingDidEnd);
    ns::NotificationCenter::defaultCenter().post(kTextDidEndEditingNotification, this);
    setNeedsDisplay();
}

void TextField::insertText(std::string_view text)
{
    if (!isFirstResponder())
        return;
    // Only a piece that is exactly "\n" is the return key. It leaves the text alone, and the field
    // stays first responder unless the delegate or a target resigns it.
    if (text == "\n") {
        if (auto d = delegate())
            d->textFieldShouldReturn(*this);
        sendActionsForControlEvents(EditingDidEndOnExit);
        return;
    }
    replace({ ns::utf16Length(m_text), 0 }, std::string(text));
}

void TextField::deleteBackward()
{
    if (isFirstResponder() && !m_text.empty())
        replace(rangeOfLastCharacter(m_text), {});
}

void TextField::replace(TextRange range, const std::string& replacement)
{
    // A refusal leaves the text as it was and sends no event or notification.
    if (auto d = delegate(); d && !d->shouldChangeCharacters(*this, range, replacement))
        return;
    m_text = replacing(m_text, range, replacement);
    setNeedsDisplay();
    sendActionsForControlEvents(EditingChanged);
    ns::NotificationCenter::defaultCenter().post(kTextDidChangeNotification, this);
}

void TextField::setLeftView(std::shared_ptr<View> view)
{
    // The old view has to leave the field before the pointer is replaced, or it would stay on as a
    // subview.
    if (m_leftView)
        m_leftView->removeFromSuperview();
    m_leftView = std::move(view);
    if (m_leftView)
        addSubview(m_leftView);
    setNeedsLayout();
    setNeedsDisplay();
}

void TextField::layoutSubviews()
{
    Control::layoutSubviews();
    if (!m_leftView)
        return;
    Size size = m_leftView->frame().size;
    // The view keeps its own size and is centred in height: 20 tall in a field of 44, it sits at y
    // 12.
    m_leftView->setFrame({ 0, (bounds().height() - size.height) / 2, size.width, size.height });
}

// ---- Drawing ----------------------------------------------------------------

void TextField::drawRect(cg::Context& context, const Rect&)
{
    Rect box = bounds();
    double inset = 0;
    if (m_borderStyle != BorderStyle::None) {
        inset = 7;
        context.setFillColor(Color::white());
        context.fillRect(box);
        context.setStrokeColor(m_borderStyle == BorderStyle::RoundedRect ? Color::fromRGB(0xCCCCCC) : Color::black());
        context.setLineWidth(1);
        // Half a point in, a line one point wide falls wholly inside the bounds.
        context.strokeRect(box.insetBy(0.5, 0.5));
    }
    bool showPlaceholder = m_text.empty();
    std::string shown = showPlaceholder ? m_placeholder : m_text;
    if (m_secure && !showPlaceholder) {
        shown.clear();
        // One bullet for each UTF-16 unit, not for each byte. The placeholder is never masked.
        for (std::size_t i = 0, n = ns::utf16Length(m_text); i < n; ++i)
            shown += "\u2022";
    }
    Rect textBox = box.insetBy(inset, 0);
    if (m_leftView) {
        // The text starts after the left view or the inset, whichever is wider. With an inset of 7
        // and a view 30 wide, a field of 200 leaves 200 - 30 - 7 = 163 for it.
        double left = std::max(inset, m_leftView->frame().size.width);
        textBox = { box.minX() + left, box.minY(), std::max(0.0, box.width() - left - inset), box.height() };
    }
    double lineHeight = m_font.lineHeight();
    Rect line { textBox.minX(), textBox.midY() - lineHeight / 2, textBox.width(), lineHeight + 1 };
    context.setFillColor(showPlaceholder ? Color::fromRGB(0xC7C7CD) : m_textColor);
    // Text being edited is not drawn here, since truncating its tail would hide the end where the
    // caret stands.
    if (showPlaceholder || !isEditing())
        context.drawText(shown, line, m_font, cg::LineBreakMode::TruncateTail, m_alignment);
    if (!isEditing())
        return;
    // The caret stands after the text, where typing goes, with room for it
    // at the right; a text too long for the field shows its end, as the
    // platform's field scrolls to it while editing.
    double width = 0;
    double room = std::max(0.0, line.width() - TextCaret::kWidth);
    std::optional<cg::TextLayout> text;
    // With only a placeholder the width stays 0, so the caret stands where the first character
    // will go.
    if (!showPlaceholder) {
        text = context.layoutText(shown, m_font);
        width = text->size().width;
    }
    double x = line.minX();
    // Text too long is moved left until its end meets the caret's place. From x 7 with room for
    // 100, text 140 wide starts at -33 and ends at 107, where the caret goes.
    if (width > room || m_alignment == cg::TextAlignment::Right)
        x += room - width;
    else if (m_alignment == cg::TextAlignment::Center)
        x += (room - width) / 2;
    if (text) {
        context.save();
        // The clip hides the part pushed out at the left, which would otherwise run over the left
        // view or the border.
        context.clipToRect(textBox);
        context.drawText(*text, { x, line.minY() });
        context.restore();
    }
    TextCaret::draw(context, TextCaret::at(x + width, line.minY(), lineHeight));
}

}  // namespace ui
