/*
 * Sends the user's feedback text to the community service and reports the outcome in an alert.
 * commit refuses an empty text, fetches the service time, and posts the fields that feedbackFields
 * builds and signs with that time. The reply goes to answered, which separates acceptance from
 * refusal; a failed request and an unreadable reply both end in failed. The text view callbacks
 * colour the border and keep the text within its limit while it is edited, so commit does not
 * check the length again.
 */
#include "shell/QVBack.h"

#include "AFLib/AFUtils.h"
#include "AFLib/AppSetting.h"
#include "AFLib/MUserData.h"
#include "AFLib/libs/http/QLHTTPRequestOperation.h"
#include "AFLib/libs/http/QLHTTPRequestOperationManager.h"
#include "AFLib/libs/http/QLHTTPResponseSerializer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "shell/AlertHandler.h"

namespace {

// A key that is missing or holds something other than a string gives an empty string, so the field
// is still sent.
std::string infoText(const char* key)
{
    ns::Value value = ns::Bundle::main().objectForInfoDictionaryKey(key);
    return value.is_string() ? value.get<std::string>() : std::string();
}

// What the service learns of the device: system, model and app versions.
// The device's own name (often the owner's) stays on the device.
std::string deviceInfo()
{
    ui::Device device = ui::Device::current();
    ns::Value info = {
        { "systemName", device.systemName() },
        { "systemVersion", device.systemVersion() },
        { "model", device.model() },
        { "uniqueIdentifier", "" },
        { "localizedModel", device.localizedModel() },
        { "CFBundleDisplayName", infoText("CFBundleDisplayName") },
        { "CFBundleShortVersionString", infoText("CFBundleShortVersionString") },
        { "CFBundleVersion", infoText("CFBundleVersion") },
    };
    // If the information can't be written as JSON, an empty object is sent in its place.
    return ns::JsonSerialization::dataWithJSONObject(info, ns::JsonSerialization::PrettyPrinted).value_or("{}");
}

// Gives "-1" both when nobody is logged in and when the login has no user id, so the field has a
// value in either case.
std::string communityUserId()
{
    if (!ns::boolValue(ns::UserDefaults::standard().objectForKey("QV_USER_IS_LOGIN")))
        return "-1";
    return MUserData::manager()->userId().value_or("-1");
}

}  // namespace

QVBack::QVBack()
    : ui::ViewController("QVBack")
{
    bindOutlet("textView", m_textView);
    bindOutlet("backAdvice", m_backAdvice);
    bindAction("commit:", std::function<void()>([this] { commit(); }));
    bindAction("back:", std::function<void()>([this] { back(); }));
}

void QVBack::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    if (!m_textView)
        return;
    m_textView->layer().borderWidth = 1;
    m_textView->layer().borderColor = cg::Color::lightGray();
    m_textView->setReturnKeyType(ui::ReturnKeyType::Done);
    m_textView->setDelegate(std::static_pointer_cast<QVBack>(shared_from_this()));
}

ns::Value QVBack::feedbackFields(const std::string& content, const std::string& time)
{
    std::string signingKey = ns::Configuration::shared().string("community.signingKey");
    // The signature covers the time without its first four characters: "1234567890" gives
    // "567890", and a time of four characters or fewer gives an empty part. The "time" field still
    // carries the whole value, and both must come from the same string.
    std::string timePart = time.size() > 4 ? time.substr(4) : std::string();
    return {
        { "devicetype", "0" },
        { "deviceinfo", deviceInfo() },
        { "time", time },
        { "key", AFUtils::signature({ timePart, signingKey }) },
        { "content", content },
        { "user_id", communityUserId() },
    };
}

void QVBack::commit()
{
    std::string content = m_textView ? m_textView->text() : "";
    if (content.empty()) {
        AlertHandler::show("", "请输入您的反馈意见", "取消", { "确定" });
        return;
    }
    std::string time = AppSetting::manager()->httpUnixTime()["time"].get<std::string>();
    std::string url = ns::Configuration::shared().string("community.baseUrl") + kPath;
    auto manager = QLHTTPRequestOperationManager::manager();
    // The reply is read as text and parsed in answered, so the plain serializer is enough here.
    manager->setResponseSerializer(QLHTTPResponseSerializer::serializer());
    // Both callbacks hold the form weakly, so an answer that arrives after the form is gone shows
    // no alert.
    std::weak_ptr<QVBack> weak = std::static_pointer_cast<QVBack>(shared_from_this());
    manager->POST(url, feedbackFields(content, time),
        [weak](QLHTTPRequestOperation& operation, const QLResponseObject&) {
            if (auto self = weak.lock())
                self->answered(operation.responseString());
        },
        [weak](QLHTTPRequestOperation&, const ns::Error& error) {
            ns::log("Error: " + error.localizedDescription());
            if (auto self = weak.lock())
                self->failed();
        });
}

void QVBack::answered(std::optional<std::string> body)
{
    // A missing body, broken JSON and JSON that is not an object are all treated as a failed
    // request.
    std::optional<ns::Value> reply = body ? ns::JsonSerialization::JSONObjectWithData(*body) : std::nullopt;
    if (!reply || !reply->is_object()) {
        failed();
        return;
    }
    ns::Value message = reply->value("msg", ns::Value());
    ns::Value code = reply->value("code", ns::Value());
    // The code may come as the number 0 or as the string "0". A missing code is null, equals
    // neither, and counts as a refusal.
    bool accepted = code.is_number() ? ns::intValue(code) == 0 : code == "0";
    std::weak_ptr<QVBack> weak = std::static_pointer_cast<QVBack>(shared_from_this());
    // The text is emptied only when the alert is answered, whichever button is pressed. The form
    // may be gone by then, hence the weak pointer.
    AlertHandler::show("", message.is_string() ? message.get<std::string>() : "", "取消", { "确定" }, [weak, accepted](int) {
        auto self = weak.lock();
        if (self && accepted && self->m_textView)
            self->m_textView->setText("");
    });
}

void QVBack::failed() { AlertHandler::show("", kNetworkFailure, "确定", {}); }

void QVBack::back()
{
    if (auto nav = navigationController())
        nav->popViewController(true);
}

void QVBack::textViewDidBeginEditing(ui::TextView& textView)
{
    // The hint gives way as soon as editing begins; the green border lasts until the editing ends.
    if (m_backAdvice)
        m_backAdvice->setText("");
    textView.layer().borderColor = cg::Color::green();
}

void QVBack::textViewDidEndEditing(ui::TextView& textView) { textView.layer().borderColor = cg::Color::lightGray(); }

bool QVBack::shouldChangeText(ui::TextView& textView, ui::TextRange range, const std::string& replacement)
{
    if (replacement == "\n") {
        textView.resignFirstResponder();
        return true;
    }
    // A deletion can't make the text longer, so it needs no length check.
    if (replacement.empty())
        return true;
    const std::string& text = textView.text();
    // Builds the text as it would be after the edit, with positions in UTF-16 units, as the range
    // gives them. Most emoji therefore count as two or more.
    std::string changed = ns::utf16SubstringTo(text, range.location) + replacement
        + ns::utf16SubstringFrom(text, range.location + range.length);
    if (ns::utf16Length(changed) <= kMaxLength)
        return true;
    // An edit that is too long is cut, not refused. With 498 units, pasting 5 at the end gives
    // 503, and the first 500 are kept. Pasting in the middle pushes the old ending out instead.
    // The result is false because the text has already been set here, and the view must not apply
    // the edit again.
    textView.setText(ns::utf16SubstringTo(changed, kMaxLength));
    return false;
}
