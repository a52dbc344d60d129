#pragma once
// The ways the menus put the user in touch with the operator: the support
// hotline (confirmed first, then dialled through the URL opener), a mail to
// the support mailbox in the mail composer, and the hidden build-
// information alert. The hotline number and mailbox are the settings
// "support.hotline" and "support.mailbox". Main thread only.

#include <string>

class SupportContact {
public:
    static std::string hotline();
    static std::string mailbox();

    // "您确定要拨打技术支持电话: ... 么?"; on "好" dials "tel://" + the
    // hotline, or, with checkTelephony on a device that cannot call, says so.
    static void confirmHotlineCall(bool checkTelephony);
    // The composer addressed to the mailbox with the subject and an empty
    // body, or the "无邮件账户" alert when no mail account is set up.
    static void composeFeedbackMail(const std::string& subject);

    // Which version the build information names: the Me tab's is the
    // bundle's short version string, the menus' its build version.
    enum class Version { Short, Build };
    // The build information: versions and server host names. The analytics
    // key, the market token and any password are left out on purpose.
    static std::string buildInformation(bool withServers, Version version);
    static void showBuildInformation(bool withServers, Version version);
};
