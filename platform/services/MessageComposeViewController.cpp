/*
 * Fills the controls of a named layout from the message and reads the edited text back. The
 * constructor ties outlets and actions to names, viewDidLoad() fills whichever outlets are set,
 * and message() overlays the body on a copy of the original. Send and cancel pass their result to
 * the shared composer, which closes the screen.
 */
#include "platform/services/MessageComposeViewController.h"

#include "platform/foundation/Text.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TextView.h"

namespace svc {

MessageComposeViewController::MessageComposeViewController(MessageComposer::Message message)
    : ui::ViewController("MessageComposeView")
    , m_message(std::move(message))
{
    setTitle("新信息");
    // These names must match those in the layout, since they are the only link between it and the
    // members.
    bindOutlet("recipientsLabel", m_recipientsLabel);
    bindOutlet("attachmentView", m_attachmentView);
    bindOutlet("attachmentLabel", m_attachmentLabel);
    bindOutlet("bodyView", m_bodyView);
    bindAction("sendAction:", [this] { send(); });
    bindAction("cancelAction:", [this] { cancel(); });
}

MessageComposer::Message MessageComposeViewController::message() const
{
    MessageComposer::Message message = m_message;
    // Only the body is read back; recipients and attachments are always those given. Without a
    // body view the original text is returned.
    if (m_bodyView)
        message.body = m_bodyView->text();
    return message;
}

void MessageComposeViewController::send() { MessageComposer::shared().finish(MessageComposer::Result::Sent); }

void MessageComposeViewController::cancel() { MessageComposer::shared().finish(MessageComposer::Result::Cancelled); }

void MessageComposeViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    if (m_recipientsLabel)
        m_recipientsLabel->setText("收件人：" + ns::join(m_message.recipients, ", "));
    if (m_bodyView)
        m_bodyView->setText(m_message.body);
    if (m_message.attachments.empty())
        return;
    // Safe to take the first one, as the empty case has returned above. Only this attachment is
    // drawn, while the label below names all of them.
    const auto& first = m_message.attachments.front();
    ui::Image picture = ui::Image::withData(first.data);
    // Data that yields no picture leaves the image view untouched, but the file names are still
    // shown.
    if (m_attachmentView && !picture.isNull()) {
        m_attachmentView->setImage(picture);
        m_attachmentView->setHidden(false);
    }
    if (m_attachmentLabel) {
        std::vector<std::string> names;
        for (const auto& attachment : m_message.attachments)
            names.push_back(attachment.fileName);
        m_attachmentLabel->setText("附件：" + ns::join(names, ", "));
        m_attachmentLabel->setHidden(false);
    }
}

}  // namespace svc
