#pragma once
// The common part of alerts and action sheets: a title, a message, buttons
// by index and a cancel button. Showing puts the dialog over the key window
// (dimming it) and records it, so tests can read the alert on top and press
// its buttons. A tap on a button calls the delegate's clicked callback and
// then dismisses; dismissing from code skips the clicked callback, as on
// the platform. While it shows, the window's keys are its own (a
// KeyOverlay): Return presses its default button and Escape its cancel
// button, and nothing beneath it (a field being typed into keeps its text)
// gets a key.

#include "platform/uikit/KeyOverlay.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

class Dialog : public KeyOverlay {
public:
    ~Dialog() override;

    // Showing, oldest first.
    static std::vector<std::shared_ptr<Dialog>> visibleDialogs();
    // The dialogs shown since the last clearShownDialogs(), the newest
    // ns::kRecordLimit of them.
    static const std::vector<std::shared_ptr<Dialog>>& shownDialogs();
    static void clearShownDialogs();

    const std::string& title() const { return m_title; }
    void setTitle(std::string title);
    const std::string& message() const { return m_message; }
    void setMessage(std::string message);

    int addButtonWithTitle(std::string title);
    int numberOfButtons() const { return static_cast<int>(m_buttons.size()); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return m_cancelButtonIndex; }
    void setCancelButtonIndex(int index) { m_cancelButtonIndex = index; }
    // The button Return presses, as a desktop dialog's default button;
    // kNoButton when none is (a sheet's choices).
    virtual int defaultButtonIndex() const { return kNoButton; }

    void show();
    bool isVisible() const { return m_visible; }
    // What the user's tap on a button does.
    void clickButtonAtIndex(int index);
    void dismissWithClickedButtonIndex(int index, bool animated);

    // Where the button lies, in the dialog's bounds.
    virtual Rect buttonFrame(int index) const = 0;

    void touchesEnded(const std::vector<Touch>& touches) override;
    bool cancelByKey() override;
    bool pressDefaultByKey() override;

    static constexpr int kNoButton = -1;

protected:
    Dialog() = default;

    virtual void notifyClicked(int index) = 0;
    virtual void notifyWillDismiss(int index) = 0;
    virtual void notifyDidDismiss(int index) = 0;
    // The panel that holds the texts and buttons.
    virtual Rect panelFrame() const = 0;
    const std::vector<std::string>& buttons() const { return m_buttons; }
    void drawPanel(cg::Context& context, const Rect& textBox);

private:
    std::string m_title;
    std::string m_message;
    std::vector<std::string> m_buttons;
    int m_cancelButtonIndex { kNoButton };
    bool m_visible { false };
};

}  // namespace ui
