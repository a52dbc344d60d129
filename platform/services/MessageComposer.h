#pragma once
// The system's text-message composer. There is no messaging here: whether
// the device can send texts, and attachments with them, are settings of
// this object (tests and the simulator change them). Presenting records the
// message it was given and, in a window, shows it on our own composer
// screen (MessageComposeViewController) over the topmost screen; finish()
// stands for the user sending or cancelling it (or the send failing): it
// dismisses the screen and calls the completion once. Main thread only.

#include "platform/foundation/Data.h"
#include "platform/services/SystemSheet.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace svc {

class MessageComposer {
public:
    // The system's numbering.
    enum class Result { Cancelled = 0, Sent = 1, Failed = 2 };
    struct Attachment {
        ns::Data data;
        std::string typeIdentifier;  // "public.jpeg"
        std::string fileName;
    };
    struct Message {
        std::vector<std::string> recipients;
        std::string body;
        std::vector<Attachment> attachments;
    };
    using Completion = SystemSheet<Message, Result>::Completion;

    static MessageComposer& shared();
    // Tests: can send texts with attachments again, nothing presented.
    static void resetShared();

    bool canSendText() const { return m_canSendText; }
    void setCanSendText(bool can) { m_canSendText = can; }
    bool canSendAttachments() const { return m_canSendAttachments; }
    void setCanSendAttachments(bool can) { m_canSendAttachments = can; }

    // Shows the composer with the message; one already showing is replaced
    // (its completion is not called). Attachments go only where they can
    // be sent.
    void present(Message message, Completion completion);
    // The message showing, if any, with the person's changes on the screen.
    std::optional<Message> presented() const;
    // The composer screen, while it shows in a window.
    std::shared_ptr<ui::ViewController> screen() const { return m_sheet.screen(); }
    // The user's answer: dismisses the composer and calls its completion.
    void finish(Result result);

private:
    bool m_canSendText { true };
    bool m_canSendAttachments { true };
    SystemSheet<Message, Result> m_sheet;
};

}  // namespace svc
