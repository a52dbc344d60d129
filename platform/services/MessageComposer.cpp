#include "platform/services/MessageComposer.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/services/MessageComposeViewController.h"
#include "platform/services/ModalPresenter.h"

namespace svc {

MessageComposer& MessageComposer::shared()
{
    static MessageComposer composer;
    return composer;
}

void MessageComposer::resetShared()
{
    if (auto screen = shared().m_screen)
        screen->dismissViewController(false);
    shared() = MessageComposer();
}

void MessageComposer::present(Message message, Completion completion)
{
    ns::requireMainThread();
    ns::log("MessageComposer: presenting a message with " + std::to_string(message.attachments.size()) + " attachment(s)");
    if (m_screen)
        m_screen->dismissViewController(false);
    m_screen.reset();
    if (!m_canSendAttachments)
        message.attachments.clear();
    m_presented = message;
    m_completion = std::move(completion);
    auto screen = std::make_shared<MessageComposeViewController>(std::move(message));
    if (ModalPresenter::presentOverTopmost(screen))
        m_screen = std::move(screen);
}

std::optional<MessageComposer::Message> MessageComposer::presented() const
{
    if (auto screen = std::dynamic_pointer_cast<MessageComposeViewController>(m_screen); screen && m_presented)
        return screen->message();
    return m_presented;
}

void MessageComposer::finish(Result result)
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
