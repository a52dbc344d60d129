#pragma once
// The screen the mail composer stand-in shows: recipients, subject, body
// and attachments of the mail, a send and a cancel button. The person may
// change the subject and a plain-text body (an HTML body shows rendered);
// sending or cancelling answers the composer as the user's choice.

#include "platform/services/MailComposer.h"
#include "platform/uikit/ViewController.h"

#include <memory>

namespace ui {
class TextField;
class TextView;
class WebView;
}  // namespace ui

namespace svc {

class MailComposeViewController : public ui::ViewController {
public:
    explicit MailComposeViewController(MailComposer::Mail mail);

    // The mail as the screen shows it, with the person's changes.
    MailComposer::Mail mail() const;
    void send();
    void cancel();

protected:
    void loadView() override;

private:
    MailComposer::Mail m_mail;
    std::shared_ptr<ui::TextField> m_recipients;
    std::shared_ptr<ui::TextField> m_subject;
    std::shared_ptr<ui::TextView> m_body;  // a plain-text body
    std::shared_ptr<ui::WebView> m_page;  // an HTML body
};

}  // namespace svc
