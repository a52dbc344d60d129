#pragma once
// The system's mail composer. There is no mail program here: whether the
// device can send mail is a setting (tests and the simulator change it),
// presenting records the mail it was given and, in a window, shows it on
// our own composer screen (MailComposeViewController) over the topmost
// screen; finish() stands for the user sending or cancelling it (or the
// send failing): it dismisses the screen and calls the completion once.
// Main thread only.

#include "platform/foundation/Data.h"
#include "platform/services/SystemSheet.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace svc {

class MailComposeViewController;

class MailComposer {
public:
    // The system's numbering.
    enum class Result { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };
    struct Attachment {
        ns::Data data;
        std::string mimeType;
        std::string fileName;
    };
    struct Mail {
        std::vector<std::string> to;
        std::string subject;
        std::string body;
        std::vector<Attachment> attachments;
        bool isHTML { false };  // the body is HTML
    };
    using Completion = SystemSheet<Mail, Result>::Completion;

    static MailComposer& shared();
    // Tests: can send mail again, nothing presented.
    static void resetShared();

    bool canSendMail() const { return m_canSendMail; }
    void setCanSendMail(bool can) { m_canSendMail = can; }

    // Shows the composer with the mail; a mail already showing is replaced
    // (its completion is not called).
    void present(Mail mail, Completion completion);
    // The mail showing, if any, with the person's changes on the screen.
    std::optional<Mail> presented() const;
    // The composer screen, while it shows in a window.
    std::shared_ptr<ui::ViewController> screen() const { return m_sheet.screen(); }
    // The user's answer: dismisses the composer and calls its completion.
    void finish(Result result);

private:
    bool m_canSendMail { true };
    SystemSheet<Mail, Result> m_sheet;
};

}  // namespace svc
