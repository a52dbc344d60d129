#pragma once
// The system's mail composer. There is no mail program here: whether the
// device can send mail is a setting (tests and the simulator change it),
// presenting records the mail it was given, and finish() stands for the
// user sending or cancelling it (or the send failing), which calls the
// completion once. Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace svc {

class MailComposer {
public:
    enum class Result { Cancelled, Saved, Sent, Failed };
    struct Mail {
        std::vector<std::string> to;
        std::string subject;
        std::string body;
    };
    using Completion = std::function<void(Result)>;

    static MailComposer& shared();
    // Tests: can send mail again, nothing presented.
    static void resetShared();

    bool canSendMail() const { return m_canSendMail; }
    void setCanSendMail(bool can) { m_canSendMail = can; }

    // Shows the composer with the mail; a mail already showing is replaced
    // (its completion is not called).
    void present(Mail mail, Completion completion);
    // The mail showing, if any.
    const std::optional<Mail>& presented() const { return m_presented; }
    // The user's answer: dismisses the composer and calls its completion.
    void finish(Result result);

private:
    bool m_canSendMail { true };
    std::optional<Mail> m_presented;
    Completion m_completion;
};

}  // namespace svc
