/*
 * Builds the mail screen in code and reads the person's edits back out of its controls. The mail
 * given at construction stays unchanged and fills the controls when the view loads; mail() lays
 * their current text over a copy of it. Send and cancel only report a result to the shared
 * composer, which dismisses the screen and runs the completion. The controls are null until
 * loadView() has run, so each reader checks them first.
 */
#include "platform/services/MailComposeViewController.h"

#include "platform/foundation/Text.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/View.h"
#include "platform/web/WebView.h"

namespace svc {

namespace {

const ui::Color kSeparator = ui::Color::fromRGB255(200, 199, 204);

}  // namespace

MailComposeViewController::MailComposeViewController(MailComposer::Mail mail)
    : m_mail(std::move(mail))
{
    setTitle("新邮件");
}

MailComposer::Mail MailComposeViewController::mail() const
{
    // Starting from the stored mail carries over what has no editable control: the attachments,
    // the HTML flag and an HTML body. Before the view loads, the whole mail comes back as it was
    // given.
    MailComposer::Mail mail = m_mail;
    if (m_recipients) {
        // The person may type several addresses, parted by commas or
        // semicolons.
        mail.to.clear();
        // Semicolons become commas so that one split handles both. "ann; bob," gives "ann", " bob"
        // and an empty part; trimming and the empty check leave "ann" and "bob".
        for (const std::string& part : ns::split(ns::replaceAll(m_recipients->text(), ";", ","), ",")) {
            std::string address = ns::trimWhitespace(part);
            if (!address.empty())
                mail.to.push_back(address);
        }
    }
    if (m_subject)
        mail.subject = m_subject->text();
    // Null for an HTML mail, whose body then stays the markup that was passed in.
    if (m_body)
        mail.body = m_body->text();
    return mail;
}

void MailComposeViewController::send() { MailComposer::shared().finish(MailComposer::Result::Sent); }

void MailComposeViewController::cancel() { MailComposer::shared().finish(MailComposer::Result::Cancelled); }

void MailComposeViewController::loadView()
{
    ui::Rect bounds = ui::Screen::main().bounds();
    double width = bounds.width();
    auto root = std::make_shared<ui::View>(bounds);
    root->setBackgroundColor(ui::Color::white());

    auto bar = std::make_shared<ui::View>(ui::Rect(0, 0, width, 64));
    bar->setBackgroundColor(ui::Color::fromRGB255(247, 247, 247));
    root->addSubview(bar);
    auto title = std::make_shared<ui::Label>(ui::Rect(80, 20, width - 160, 44));
    title->setText("新邮件");
    title->setFont(ui::Font::boldSystemFont(17));
    title->setTextAlignment(ui::TextAlignment::Center);
    bar->addSubview(title);
    // Captures the bar by reference, which is fine because the helper is only called inside this
    // method. The action itself is moved into the button and outlives the call.
    auto addButton = [&](const char* text, double x, std::function<void()> action) {
        auto button = std::make_shared<ui::Button>(ui::Rect(x, 20, 70, 44));
        button->setTitle(text);
        button->setTitleColor(ui::Color::fromRGB255(0, 122, 255));
        button->addAction(std::move(action), ui::Control::TouchUpInside);
        bar->addSubview(button);
    };
    // The buttons belong to the view, which this screen owns.
    addButton("取消", 5, [this] { cancel(); });
    addButton("发送", width - 75, [this] { send(); });

    // The top of the next free row, starting just under the 64-point bar. Each addLine call moves
    // it down, so the order of the calls is the order on the screen.
    double y = 64;
    auto addLine = [&](const std::string& caption, const std::string& text) {
        auto label = std::make_shared<ui::Label>(ui::Rect(15, y, width - 30, 44));
        label->setText(caption + text);
        label->setFont(ui::Font::systemFont(15));
        label->setTextColor(ui::Color::fromRGB255(60, 60, 60));
        root->addSubview(label);
        y += 44;
        // y has already advanced, so y - 1 puts the separator on the last point of the row just
        // added: 107 for the first row, which spans 64 to 108.
        auto separator = std::make_shared<ui::View>(ui::Rect(15, y - 1, width - 15, 1));
        separator->setBackgroundColor(kSeparator);
        root->addSubview(separator);
        return label;
    };
    addLine("收件人：", "");
    // addLine has moved y past the row, so y - 44 goes back to its top. The field is added after
    // the caption label and starts at 75, to the right of the caption text.
    m_recipients = std::make_shared<ui::TextField>(ui::Rect(75, y - 44, width - 90, 44));
    m_recipients->setFont(ui::Font::systemFont(15));
    // Joined with a comma, which mail() splits on again, so an untouched list reads back as the
    // same recipients.
    m_recipients->setText(ns::join(m_mail.to, ", "));
    root->addSubview(m_recipients);
    addLine("主题：", "");
    m_subject = std::make_shared<ui::TextField>(ui::Rect(60, y - 44, width - 75, 44));
    m_subject->setFont(ui::Font::systemFont(15));
    m_subject->setText(m_mail.subject);
    root->addSubview(m_subject);
    // The row exists only when there are attachments, and without it the body moves up by 44
    // points.
    if (!m_mail.attachments.empty()) {
        std::vector<std::string> names;
        for (const auto& attachment : m_mail.attachments)
            names.push_back(attachment.fileName);
        addLine("附件：", ns::join(names, ", "));
    }
    // Takes the height left over, with 5 points free above and below. Without attachments y is
    // 152, so the body starts at 157 and its height is the screen's less 162.
    ui::Rect bodyFrame(10, y + 5, width - 20, bounds.height() - y - 10);
    if (m_mail.isHTML) {
        // Shown as the mail will read; the markup is not edited here.
        m_page = std::make_shared<ui::WebView>(bodyFrame);
        m_page->loadHTMLString(m_mail.body);
        root->addSubview(m_page);
    } else {
        // Only one of m_page and m_body is ever set, and mail() relies on that to tell whether the
        // body could be edited.
        m_body = std::make_shared<ui::TextView>(bodyFrame);
        m_body->setText(m_mail.body);
        root->addSubview(m_body);
    }
    setView(root);
}

}  // namespace svc
