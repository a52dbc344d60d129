#pragma once
// The screen the text-message composer stand-in shows: the recipients, the
// picture attached (with its file name), the text in an editable field, a
// send and a cancel button. Sending or cancelling answers the composer as
// the user's choice. Layout "MessageComposeView".

#include "platform/services/MessageComposer.h"
#include "platform/uikit/ViewController.h"

#include <memory>

namespace ui {
class ImageView;
class Label;
class TextView;
}  // namespace ui

namespace svc {

class MessageComposeViewController : public ui::ViewController {
public:
    explicit MessageComposeViewController(MessageComposer::Message message);

    // The message as the screen shows it, with the person's changes.
    MessageComposer::Message message() const;
    void send();
    void cancel();

protected:
    void viewDidLoad() override;

private:
    MessageComposer::Message m_message;
    std::shared_ptr<ui::Label> m_recipientsLabel;
    std::shared_ptr<ui::ImageView> m_attachmentView;
    std::shared_ptr<ui::Label> m_attachmentLabel;
    std::shared_ptr<ui::TextView> m_bodyView;
};

}  // namespace svc
