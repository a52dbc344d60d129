/*
 * Reads the support contacts from the configuration and turns them into alerts, a phone call or a
 * mail. The class keeps no state: each call reads the settings anew, and what follows an alert or
 * the mail composer runs in a callback.
 */
#include "shell/SupportContact.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/net/URL.h"
#include "platform/services/MailComposer.h"
#include "platform/services/URLOpener.h"
#include "platform/uikit/Device.h"
#include "shell/AlertHandler.h"

namespace {

// An entry that is missing or not a string gives empty text, so the build information keeps its
// line with nothing after the label.
std::string infoText(const char* key)
{
    ns::Value value = ns::Bundle::main().objectForInfoDictionaryKey(key);
    return value.is_string() ? value.get<std::string>() : std::string();
}

// Only the host of a configured address, so no path or query (which may
// carry a token) reaches the screen.
std::string hostOf(const std::string& address)
{
    auto url = net::URL::fromString(address);
    return url ? url->host() : address;
}

}  // namespace

std::string SupportContact::hotline() { return ns::Configuration::shared().string("support.hotline"); }

std::string SupportContact::mailbox() { return ns::Configuration::shared().string("support.mailbox"); }

void SupportContact::confirmHotlineCall(bool checkTelephony)
{
    ns::requireMainThread();
    std::string number = hotline();
    // The callback holds its own copy of the number, so the one dialled is the one shown in the
    // question.
    AlertHandler::show("提示", "您确定要拨打技术支持电话: " + number + " 么?", "取消", { "好" },
        [number, checkTelephony](int button) {
            if (button != 1)
                return;
            // Just this exact model name counts as unable to call; with checkTelephony false the
            // model is not looked at.
            if (checkTelephony && ui::Device::current().model() == "iPod touch") {
                AlertHandler::show("温馨提示", "本设备不能拨打电话", "确定", {});
                return;
            }
            svc::URLOpener::shared().openPhoneURL("tel://" + number);
        });
}

void SupportContact::composeFeedbackMail(const std::string& subject)
{
    ns::requireMainThread();
    auto& composer = svc::MailComposer::shared();
    // Checked before the composer is presented, so a user without a mail account gets an
    // explanation instead.
    if (!composer.canSendMail()) {
        AlertHandler::show("无邮件账户", "请设置邮件账户来发送电子邮件", "好", {});
        return;
    }
    // The fields are the recipients, the subject, an empty body and an empty last list. Results
    // other than Sent and Failed leave no trace in the log.
    composer.present({ { mailbox() }, subject, "", {} }, [](svc::MailComposer::Result result) {
        if (result == svc::MailComposer::Result::Sent)
            ns::log(" -- send mail success -- ");
        else if (result == svc::MailComposer::Result::Failed)
            ns::log(" -- send mail failed -- ");
    });
}

std::string SupportContact::buildInformation(bool withServers, Version version)
{
    auto& settings = ns::Configuration::shared();
    // Built from the "app.version" setting, while the Version line below comes from the bundle, so
    // the two can differ.
    std::string updateKey = "Pelmora_IPHONE_" + settings.string("app.version");
    std::string text = "【APP IS OEM】\n AppId: 000000 \n BundleId: " + infoText("CFBundleIdentifier") + " \n";
    if (withServers) {
        // The push host is printed as configured; the base URL is first cut down to its host.
        text += " MARKET_UDP_HOST: " + settings.string("market.pushHost") + " \n";
        text += " MARKET_HOST: " + hostOf(settings.string("market.baseUrl")) + " \n";
    }
    text += " Version: " + infoText(version == Version::Short ? ns::Bundle::kShortVersionKey : ns::Bundle::kVersionKey)
        + " \n";
    text += " Update Key: " + updateKey + " \n";
    text += " IOS Deployment Version: " + infoText("CFBundleInfoDictionaryVersion") + " \n";
    return text;
}

void SupportContact::showBuildInformation(bool withServers, Version version)
{
    ns::requireMainThread();
    AlertHandler::show("版本信息", buildInformation(withServers, version), "取消", {});
}
