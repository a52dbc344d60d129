/*
 * Passes each mail to a sheet that holds the content, the completion and the screen, and reads
 * edits back from that screen while it shows. Without a window the sheet still holds the mail, so
 * presenting and finishing work the same way.
 */
#include "platform/services/MailComposer.h"

#include "platform/foundation/Log.h"
#include "platform/services/MailComposeViewController.h"

namespace svc {

MailComposer& MailComposer::shared()
{
    static MailComposer composer;
    return composer;
}

void MailComposer::resetShared() { shared() = MailComposer(); }

void MailComposer::present(Mail mail, Completion completion)
{
    ns::log("MailComposer: presenting \"" + mail.subject + "\"");
    // The screen gets its own copy, because the mail is moved into the sheet on the next line.
    auto screen = std::make_shared<MailComposeViewController>(mail);
    m_sheet.show(std::move(mail), std::move(completion), std::move(screen));
}

std::optional<MailComposer::Mail> MailComposer::presented() const
{
    // The screen has the newer text, so it is asked first. With no screen, the sheet's content is
    // returned as presented, or nothing once finished.
    if (auto screen = std::dynamic_pointer_cast<MailComposeViewController>(m_sheet.screen());
        screen && m_sheet.content())
        return screen->mail();
    return m_sheet.content();
}

void MailComposer::finish(Result result) { m_sheet.finish(result); }

}  // namespace svc
