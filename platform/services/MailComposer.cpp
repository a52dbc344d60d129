#include "platform/services/MailComposer.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"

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
    m_presented = std::move(mail);
    m_completion = std::move(completion);
}

void MailComposer::finish(Result result)
{
    ns::requireMainThread();
    if (!m_presented)
        return;
    m_presented.reset();
    Completion completion = std::move(m_completion);
    m_completion = nullptr;
    if (completion)
        completion(result);
}

}  // namespace svc
