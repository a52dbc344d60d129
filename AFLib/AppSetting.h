#pragma once
// Process-wide settings of the application shell: the first-run defaults,
// the update check with its download alert, the usable screen height, and
// the time pair that signs every request to the data servers.

#include "platform/foundation/ValueFwd.h"
#include "platform/uikit/AlertView.h"

#include <memory>
#include <string>
#include <vector>

class AppSetting : public ui::AlertViewDelegate, public std::enable_shared_from_this<AppSetting> {
public:
    static std::shared_ptr<AppSetting> manager();
    static void resetManager();  // tests

    // ---- Time pair

    // {"time": epoch seconds "%lld", "time_key": its last six characters},
    // corrected by the server-minus-device offset of the last server-clock
    // query when one is stored. Safe from any thread.
    ns::Value httpUnixTime() const;
    // Asks the market server for its clock ("/unixtime.php") and stores the
    // offset the time pair then applies; a failed query resets it to none.
    // Also clears the update type. Main thread.
    void serverUnixTime();

    // ---- First-run defaults

    // Writes the defaults once; the marker "K_SET_NEWS_KUAI_XUN" keeps later
    // runs from resetting what the user changed.
    void launchingDefaultSetting();

    // ---- Screen

    // The main screen's height in points, less the status bar before
    // system 7; worked out on first use.
    float appScreenHeight();
    // Works the height out again.
    void mainScreenSize();

    // ---- Update check

    // Asks the mobile site whether this version is current. An optional or
    // forced update shows its alert; "up to date" is shown only when not
    // silent; failures and other replies show nothing (they are logged).
    // Main thread.
    void appUpdateCheck(bool silent);
    void appUpdateCheck() { appUpdateCheck(false); }
    // The alerts' answer: opens the download page for a forced update, or
    // for an optional one on "好" (index 1).
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;

    int appUpdateType() const { return m_appUpdateType; }
    const std::string& appUpdateUrl() const { return m_appUpdateUrl; }

private:
    void updateReply(const std::string& reply, bool silent);
    void showAlert(const std::string& message, std::string cancel, std::vector<std::string> others = {});

    int m_appUpdateType { 0 };  // 0 none, 1 optional update, 2 forced update
    std::string m_appUpdateUrl;
    float m_screenHeight { 0 };
};
