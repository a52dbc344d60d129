/*
 * Turns an alert's delegate call for a tapped button into a call of a stored std::function. The
 * constructor wraps the block in a Delegate, which the alert keeps alive through m_delegate, and
 * showWithTitle builds such an alert and shows it at once.
 */
#include "push/CVPAlertView.h"

class CVPAlertView::Delegate : public ui::AlertViewDelegate {
public:
    explicit Delegate(Block block) : m_block(std::move(block)) {}
    void alertViewClickedButtonAtIndex(ui::AlertView&, int buttonIndex) override
    {
        // An empty block is allowed; calling an empty std::function would throw.
        if (m_block)
            m_block(buttonIndex);
    }

private:
    Block m_block;
};

CVPAlertView::CVPAlertView(std::string title, std::string message, Block block, std::string cancelButtonTitle,
                           std::vector<std::string> otherButtonTitles)
    : ui::AlertView(std::move(title), std::move(message), {}, std::move(cancelButtonTitle), std::move(otherButtonTitles))
    , m_delegate(std::make_shared<Delegate>(std::move(block)))
{
    // m_delegate is built after the base class, so it can be attached only here.
    setDelegate(m_delegate);
}

std::shared_ptr<CVPAlertView> CVPAlertView::showWithTitle(std::string title, std::string message, Block block,
                                                          std::string cancelButtonTitle,
                                                          std::vector<std::string> otherButtonTitles)
{
    auto alert = std::make_shared<CVPAlertView>(std::move(title), std::move(message), std::move(block),
                                                std::move(cancelButtonTitle), std::move(otherButtonTitles));
    alert->show();
    return alert;
}
