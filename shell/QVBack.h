#pragma once
// The feedback form: up to 500 characters sent to the community service as
// a signed form POST. The text is emptied only when the service accepts it
// (code 0); a refusal shows the service's message and a failed request
// says so, both keeping the text. The device's name is not sent. Main
// thread only.

#include "platform/foundation/Value.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/ViewController.h"

#include <memory>
#include <string>

namespace ui {
class Label;
}

class QVBack : public ui::ViewController, public ui::TextViewDelegate {
public:
    static constexpr std::size_t kMaxLength = 500;
    static constexpr const char* kPath = "/society/feedback/feedback.php";
    static constexpr const char* kNetworkFailure = "网络请求异常，请稍后再试!";

    QVBack();

    void viewDidLoad() override;
    void commit();
    void back();

    // The form fields for a text, signed with the time pair's "time".
    static ns::Value feedbackFields(const std::string& content, const std::string& time);

    // ui::TextViewDelegate
    void textViewDidBeginEditing(ui::TextView&) override;
    void textViewDidEndEditing(ui::TextView&) override;
    bool shouldChangeText(ui::TextView& textView, ui::TextRange range, const std::string& replacement) override;

    const std::shared_ptr<ui::TextView>& textView() const { return m_textView; }

private:
    void answered(std::optional<std::string> body);
    void failed();

    std::shared_ptr<ui::TextView> m_textView;
    std::shared_ptr<ui::Label> m_backAdvice;
};
