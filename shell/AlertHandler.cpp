/*
 * Adapts a closure to the alert's delegate interface. The delegate owns the closure and also
 * itself; a click runs the closure, and dismissal drops the self-reference, which releases the
 * delegate with what the closure captured.
 */
#include "shell/AlertHandler.h"

#include "platform/foundation/MainThread.h"
#include "platform/uikit/AlertView.h"

namespace {

// Holds itself until the alert is gone, since the alert keeps its delegate
// weakly.
class ClosureDelegate : public ui::AlertViewDelegate {
public:
    explicit ClosureDelegate(std::function<void(int)> clicked)
        : m_clicked(std::move(clicked))
    {
    }
    void keepUntilDismissed(std::shared_ptr<ClosureDelegate> self) { m_self = std::move(self); }

    void alertViewClickedButtonAtIndex(ui::AlertView&, int buttonIndex) override
    {
        if (m_clicked)
            m_clicked(buttonIndex);
    }
    // May destroy this object, so no member may be used after the reset.
    void alertViewDidDismiss(ui::AlertView&, int) override { m_self.reset(); }

private:
    std::function<void(int)> m_clicked;
    std::shared_ptr<ClosureDelegate> m_self;
};

}  // namespace

std::shared_ptr<ui::AlertView> AlertHandler::show(std::string title, std::string message, std::string cancelButton,
    std::vector<std::string> otherButtons, std::function<void(int)> clicked)
{
    ns::requireMainThread();
    auto delegate = std::make_shared<ClosureDelegate>(std::move(clicked));
    // Without this the delegate would die when show() returns, and button taps would reach nobody.
    delegate->keepUntilDismissed(delegate);
    auto alert = std::make_shared<ui::AlertView>(std::move(title), std::move(message), delegate,
        std::move(cancelButton), std::move(otherButtons));
    alert->show();
    return alert;
}
