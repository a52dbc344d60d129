#include "platform/services/MailComposer.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/services/ModalPresenter.h"

namespace svc {

MailComposer& MailComposer::shared()
{
    static MailComposer composer;
    return composer;
}

void MailComposer::resetShared() { shared() = MailComposer(); }

void MailComposer::present(Mail mail, Completion completion)
{
    ns::requireMainThread();
    ns::log("MailComposer: presenting \"" + mail.subject + "\"");
    if (m_screen)
        m_screen->dismissViewController(false);
    m_screen.reset();
    m_presented = mail;
    m_completion = std::move(completion);
    auto screen = std::make_shared<MailComposeViewController>(std::move(mail));
    if (ModalPresenter::presentOverTopmost(screen))
        m_screen = std::move(screen);
}

std::optional<MailComposer::Mail> MailComposer::presented() const
{
    if (auto screen = std::dynamic_pointer_cast<MailComposeViewController>(m_screen); screen && m_presented)
        return screen->mail();
    return m_presented;
}

void MailComposer::finish(Result result)
{
    ns::requireMainThread();
    if (!m_presented)
        return;
    m_presented.reset();
    if (auto screen = std::move(m_screen))
        screen->dismissViewController(true);
    Completion completion = std::move(m_completion);
    m_completion = nullptr;
    if (completion)
        completion(result);
}

}  // namespace svc
