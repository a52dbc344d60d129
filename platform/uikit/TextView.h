#pragma once
// A scrolling, wrapping text view. Editable by default: a tap makes it the
// first responder (if the delegate lets it begin) and typed text, the
// return key's "\n" included, goes through the delegate's shouldChangeText.
// While editing it shows a caret (TextCaret) after its text, and keeps it
// in sight: a key or the tap that starts the editing scrolls to it at the
// next layout, as a text field shows its end; scrolled away by hand, it
// stays there until the next key.

#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"
#include "platform/uikit/KeyInput.h"
#include "platform/uikit/ScrollView.h"

#include <string>

namespace ui {

class TextView;

class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) {}
    virtual bool shouldChangeText(TextView&, TextRange range, const std::string& replacement) { return true; }
    virtual void textViewDidChange(TextView&) {}
};

class TextView : public ScrollView, public KeyInput {
public:
    explicit TextView(Rect frame = {});

    std::shared_ptr<TextViewDelegate> textDelegate() const { return m_textDelegate.lock(); }
    // Also the scroll view's delegate.
    void setDelegate(std::weak_ptr<TextViewDelegate> delegate);

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    const cg::Font& font() const { return m_font; }
    void setFont(const cg::Font& font);
    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color& color);
    cg::TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(cg::TextAlignment alignment);
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }
    KeyboardType keyboardType() const { return m_keyboardType; }
    void setKeyboardType(KeyboardType type) { m_keyboardType = type; }
    ReturnKeyType returnKeyType() const { return m_returnKeyType; }
    void setReturnKeyType(ReturnKeyType type) { m_returnKeyType = type; }

    // KeyInput
    void insertText(std::string_view text) override;
    void deleteBackward() override;
    bool hasText() const override { return !m_text.empty(); }

    bool canBecomeFirstResponder() const override { return m_editable; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    void touchesEnded(const std::vector<Touch>& touches) override;
    void layoutSubviews() override;
    void drawRect(cg::Context& context, const Rect& rect) override;

    static constexpr const char* kTextDidChangeNotification = "UITextViewTextDidChangeNotification";
    static constexpr double kTextInset = 8;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    void replace(TextRange range, const std::string& replacement);
    void showCaretAtNextLayout();

    std::weak_ptr<TextViewDelegate> m_textDelegate;
    std::string m_text;
    cg::Font m_font { cg::Font::systemFont(12) };
    Color m_textColor { Color::black() };
    cg::TextAlignment m_alignment { cg::TextAlignment::Left };
    bool m_editable { true };
    KeyboardType m_keyboardType { KeyboardType::Default };
    ReturnKeyType m_returnKeyType { ReturnKeyType::Default };
    bool m_showCaretAtNextLayout { false };
};

}  // namespace ui
