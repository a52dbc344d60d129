#pragma once
// An alert: a title, a message, and buttons (the cancel button first).

#include "platform/uikit/Dialog.h"

namespace ui {

class AlertView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView&, int buttonIndex) {}
    virtual void alertViewWillDismiss(AlertView&, int buttonIndex) {}
    virtual void alertViewDidDismiss(AlertView&, int buttonIndex) {}
};

class AlertView : public Dialog {
public:
    AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
        std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles = {});

    std::shared_ptr<AlertViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<AlertViewDelegate> delegate) { m_delegate = std::move(delegate); }
    // The first button that is not the cancel button, or -1.
    int firstOtherButtonIndex() const;
    // The first other button (the one that goes on), else the cancel button.
    int defaultButtonIndex() const override;

    Rect buttonFrame(int index) const override;
    void drawRect(cg::Context& context, const Rect& rect) override;

protected:
    void notifyClicked(int index) override;
    void notifyWillDismiss(int index) override;
    void notifyDidDismiss(int index) override;
    Rect panelFrame() const override;

private:
    double textHeight() const;

    std::weak_ptr<AlertViewDelegate> m_delegate;
};

}  // namespace ui
