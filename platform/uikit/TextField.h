#pragma once
// A one-line text field. A tap makes it the first responder (if the
// delegate lets it begin); typed text goes through the delegate's
// shouldChangeCharacters; the return key asks shouldReturn. Secure entry
// draws bullets. The platform's editing events and notifications are sent.
// While editing it shows a caret (TextCaret) after its text, where typing
// goes, and a text too long for it shows its end there.

#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"
#include "platform/uikit/Control.h"
#include "platform/uikit/KeyInput.h"

#include <string>

namespace ui {

class TextField;

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    virtual bool shouldChangeCharacters(TextField&, TextRange range, const std::string& replacement) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

class TextField : public Control, public KeyInput {
public:
    enum class BorderStyle { None, Line, Bezel, RoundedRect };

    explicit TextField(Rect frame = {});

    std::shared_ptr<TextFieldDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { m_delegate = std::move(delegate); }

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::string placeholder);
    const cg::Font& font() const { return m_font; }
    void setFont(const cg::Font& font);
    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color& color);
    cg::TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(cg::TextAlignment alignment);
    BorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(BorderStyle style);
    KeyboardType keyboardType() const { return m_keyboardType; }
    void setKeyboardType(KeyboardType type) { m_keyboardType = type; }
    ReturnKeyType returnKeyType() const { return m_returnKeyType; }
    void setReturnKeyType(ReturnKeyType type) { m_returnKeyType = type; }
    bool isSecureTextEntry() const { return m_secure; }
    void setSecureTextEntry(bool secure);
    // A view at the left edge, always shown; the text starts after it (an
    // empty one insets the text).
    const std::shared_ptr<View>& leftView() const { return m_leftView; }
    void setLeftView(std::shared_ptr<View> view);
    bool isEditing() const { return isFirstResponder(); }

    // KeyInput
    void insertText(std::string_view text) override;
    void deleteBackward() override;
    bool hasText() const override { return !m_text.empty(); }

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    void drawRect(cg::Context& context, const Rect& rect) override;
    void layoutSubviews() override;

    static constexpr const char* kTextDidBeginEditingNotification = "UITextFieldTextDidBeginEditingNotification";
    static constexpr const char* kTextDidChangeNotification = "UITextFieldTextDidChangeNotification";
    static constexpr const char* kTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";

protected:
    void endTracking(const Touch& touch, bool inside) override;
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    void replace(TextRange range, const std::string& replacement);

    std::weak_ptr<TextFieldDelegate> m_delegate;
    std::string m_text;
    std::string m_placeholder;
    cg::Font m_font { cg::Font::systemFont(17) };
    Color m_textColor { Color::black() };
    cg::TextAlignment m_alignment { cg::TextAlignment::Left };
    BorderStyle m_borderStyle { BorderStyle::None };
    KeyboardType m_keyboardType { KeyboardType::Default };
    ReturnKeyType m_returnKeyType { ReturnKeyType::Default };
    bool m_secure { false };
    std::shared_ptr<View> m_leftView;
};

}  // namespace ui
