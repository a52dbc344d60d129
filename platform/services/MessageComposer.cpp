/*
 * Trims a message to what the device setting allows, then hands it to a sheet that keeps it with
 * its completion and screen. Edits are read from the screen while one shows, otherwise the sheet's
 * own content answers.
 */
#include "platform/services/MessageComposer.h"

#include "platform/foundation/Log.h"
#include "platform/services/MessageComposeViewController.h"

namespace svc {

MessageComposer& MessageComposer::shared()
{
    static MessageComposer composer;
    return composer;
}

void MessageComposer::resetShared() { shared() = MessageComposer(); }

void MessageComposer::present(Message message, Completion completion)
{
    ns::log(
        "MessageComposer: presenting a message with " + std::to_string(message.attachments.size()) + " attachment(s)");
    // Done before the screen is made, so the screen and the sheet hold the same trimmed message.
    // The log line above still counts the attachments the caller passed.
    if (!m_canSendAttachments)
        message.attachments.clear();
    auto screen = std::make_shared<MessageComposeViewController>(message);
    m_sheet.show(std::move(message), std::move(completion), std::move(screen));
}

std::optional<MessageComposer::Message> MessageComposer::presented() const
{
    // Once finish() has cleared the content, this falls through and returns nothing.
    if (auto screen = std::dynamic_pointer_cast<MessageComposeViewController>(m_sheet.screen());
        screen && m_sheet.content())
        return screen->message();
    return m_sheet.content();
}

void MessageComposer::finish(Result result) { m_sheet.finish(result); }

}  // namespace svc
