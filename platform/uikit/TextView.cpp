/*
 * Wraps a text to the view's width, scrolls it and edits it at its end. Keys go through replace,
 * which asks the delegate, changes the text and requests a layout that brings the caret into
 * sight. layoutSubviews measures the text to set the content size, and drawRect lays it out again;
 * both must use the same font, width and inset, or the drawn text would not fit the scrolled area.
 */
#include "platform/uikit/TextView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/TextCaret.h"

#include <limits>
#include <utility>

namespace ui {

TextView::TextView(Rect frame)
    : ScrollView(frame)
{
    setBackgroundColor(Color::white());
}

void TextView::setDelegate(std::weak_ptr<TextViewDelegate> delegate)
{
    // The base class gets its own pointer to the same delegate, made before the move below empties
    // the parameter.
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate));
    m_textDelegate = std::move(delegate);
}

void TextView::setText(std::string text)
{
    m_text = std::move(text);
    // The content height depends on the text and the font, so both need a new layout; colour and
    // alignment only need a redraw.
    setNeedsLayout();
    setNeedsDisplay();
}

void TextView::setFont(const cg::Font& font)
{
    m_font = font;
    setNeedsLayout();
    setNeedsDisplay();
}

void TextView::setTextColor(const Color& color)
{
    m_textColor = color;
    setNeedsDisplay();
}

void TextView::setTextAlignment(cg::TextAlignment alignment)
{
    m_alignment = alignment;
    setNeedsDisplay();
}

// ---- Editing ----------------------------------------------------------------

void TextView::touchesEnded(const std::vector<Touch>& touches)
{
    if (m_editable)
        becomeFirstResponder();
    else
        ScrollView::touchesEnded(touches);
}

bool TextView::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    if (auto d = textDelegate(); d && !d->textViewShouldBeginEditing(*this))
        return false;
    return ScrollView::becomeFirstResponder();
}

bool TextView::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    if (auto d = textDelegate(); d && !d->textViewShouldEndEditing(*this))
        return false;
    return ScrollView::resignFirstResponder();
}

void TextView::didBecomeFirstResponder()
{
    if (auto d = textDelegate())
        d->textViewDidBeginEditing(*this);
    showCaretAtNextLayout();
    setNeedsDisplay();
}

void TextView::didResignFirstResponder()
{
    if (auto d = textDelegate())
        d->textViewDidEndEditing(*this);
    setNeedsDisplay();
}

void TextView::insertText(std::string_view text)
{
    // There is no case for the return key here: "\n" goes in like any other text.
    if (isFirstResponder())
        replace({ ns::utf16Length(m_text), 0 }, std::string(text));
}

void TextView::deleteBackward()
{
    if (isFirstResponder() && !m_text.empty())
        replace(rangeOfLastCharacter(m_text), {});
}

void TextView::replace(TextRange range, const std::string& replacement)
{
    // Locked once for the whole change, so the delegate that allowed it is still alive to be told
    // of it.
    auto d = textDelegate();
    if (d && !d->shouldChangeText(*this, range, replacement))
        return;
    m_text = replacing(m_text, range, replacement);
    // The scroll has to wait for the layout, as the content size still belongs to the old text.
    showCaretAtNextLayout();
    setNeedsDisplay();
    if (d)
        d->textViewDidChange(*this);
    ns::NotificationCenter::defaultCenter().post(kTextDidChangeNotification, this);
}

// ---- Layout and drawing -----------------------------------------------------

void TextView::showCaretAtNextLayout()
{
    m_showCaretAtNextLayout = true;
    setNeedsLayout();
}

void TextView::layoutSubviews()
{
    // The inset is taken from both sides, so a view 320 wide wraps at 304; one narrower than 16
    // gets 0, not a negative width.
    double width = std::max(0.0, bounds().width() - 2 * kTextInset);
    cg::TextLayout text(
        m_text, m_font, { width, std::numeric_limits<double>::infinity() }, cg::LineBreakMode::WordWrap);
    // The caret on the empty line after a line break lies below the text.
    Rect end = text.endOfText();
    double height = std::max(text.size().height, end.maxY());
    // With text 30 tall and a caret line reaching down to 45, the content is 45 + 16 = 61 tall.
    setContentSize({ bounds().width(), height + 2 * kTextInset });
    // The request is cleared by whichever layout comes next, even when the view is not editing.
    // Left set, it would pull the view back to the caret after the person had scrolled away.
    if (!std::exchange(m_showCaretAtNextLayout, false) || !isFirstResponder())
        return;
    // The caret's line with the inset below it, as the last line shows at
    // the end of the content.
    scrollRectToVisible(
        { kTextInset + end.minX(), kTextInset + end.minY(), TextCaret::kWidth, end.height() + kTextInset }, false);
}

void TextView::drawRect(cg::Context& context, const Rect&)
{
    double width = std::max(0.0, bounds().width() - 2 * kTextInset);
    cg::TextLayout text = context.layoutText(
        m_text, m_font, { width, std::numeric_limits<double>::infinity() }, cg::LineBreakMode::WordWrap, m_alignment);
    context.setFillColor(m_textColor);
    context.drawText(text, { kTextInset, kTextInset });
    if (!isFirstResponder())
        return;
    // The caret after the text, where typing goes.
    Rect end = text.endOfText();
    // The caret is shifted by the same inset as the text, so it stays right behind the last
    // character.
    TextCaret::draw(context, TextCaret::at(kTextInset + end.minX(), kTextInset + end.minY(), end.height()));
}

}  // namespace ui
