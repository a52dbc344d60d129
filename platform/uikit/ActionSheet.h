/*
 * Declares the bottom sheet on top of Dialog, which it supplies with frames, drawing and event
 * forwarding through overrides. The delegate is optional and not owned: events reach it only while
 * someone else keeps it alive.
 */
#pragma once
// A sheet of choices from the bottom of the screen: the destructive button
// first, then the others, the cancel button last.

#include "platform/uikit/Dialog.h"

namespace ui {

class ActionSheet;

// The methods have empty bodies, so a delegate overrides just the events it needs. Indices follow
// the order in which the constructor added the buttons.
class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet&, int buttonIndex) {}
    virtual void actionSheetWillDismiss(ActionSheet&, int buttonIndex) {}
    virtual void actionSheetDidDismiss(ActionSheet&, int buttonIndex) {}
};

class ActionSheet : public Dialog {
public:
    ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate, std::string cancelButtonTitle,
        std::string destructiveButtonTitle, std::vector<std::string> otherButtonTitles = {});

    // Null once the delegate is destroyed or if none was set, so test the result before use.
    std::shared_ptr<ActionSheetDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ActionSheetDelegate> delegate) { m_delegate = std::move(delegate); }
    int destructiveButtonIndex() const { return m_destructiveButtonIndex; }
    // The view is ignored; this is the same as show().
    void showInView(View&) { show(); }

    Rect buttonFrame(int index) const override;
    void drawRect(cg::Context& context, const Rect& rect) override;

protected:
    void notifyClicked(int index) override;
    void notifyWillDismiss(int index) override;
    void notifyDidDismiss(int index) override;
    Rect panelFrame() const override;

private:
    std::weak_ptr<ActionSheetDelegate> m_delegate;
    // Set only by the constructor, and kNoButton when the destructive title was empty.
    int m_destructiveButtonIndex { kNoButton };
};

}  // namespace ui
