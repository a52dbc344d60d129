#pragma once
// Asks the analytics server whether a newer version of the application
// exists and offers it: an alert whose store button opens the answer's
// "path", and only when that is an https URL under the configured store
// prefix ("analytics.storeUrlPrefix"). A receiver set by the application
// gets the answer instead. A check asked for before the client has its key
// runs once the key arrives.

#include "platform/foundation/Guarded.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/AlertView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class CVStatsCheckUpdate : public ui::AlertViewDelegate, public std::enable_shared_from_this<CVStatsCheckUpdate> {
public:
    static std::shared_ptr<CVStatsCheckUpdate> shared();
    static void resetShared();

    void checkUpdate();
    void checkUpdate(std::string title, std::string cancelButtonTitle, std::string otherButtonTitle);
    // The answer goes to `receiver` (on the main queue) instead of an alert.
    void checkUpdateWithDelegate(std::function<void(const ns::Value&)> receiver);
    void gotAppkey();

    // The answer of the update service (run on the client's other queue).
    void checkAppUpdateResult();
    void excuteUpdate(const std::string& data);
    // The answer as it is kept and handed to a receiver: the dictionary the
    // server sent (an empty one for anything else) with the running version
    // under "current_version".
    static ns::Value readUpdateInfo(std::string_view data);
    // What the alert offers: nothing unless "update" is the text "YES"; a
    // text field of another kind reads as empty.
    struct Offer {
        std::string version;
        std::string updateLog;
        std::string path;
    };
    static std::optional<Offer> offerOf(const ns::Value& info);
    void appUpdateWithAlert(const Offer& offer);
    // Whether the store button may open this URL.
    static bool isAllowedStoreURL(const std::string& url);

    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;

    std::string appHomeUrl() const;
    ns::Value updateInfo() const;

    CVStatsCheckUpdate();
    ~CVStatsCheckUpdate() override;

private:
    struct State {
        std::string updateTitle;
        std::string updateCancelButtonTitle;
        std::string updateOtherButtonTitles;
        std::string appHomeUrl;
        std::function<void(const ns::Value&)> receiver;
        ns::Value updateInfo = ns::Value::object();
        // A check waits for the app key.
        bool checkUpdateJobFlag { false };
    };
    ns::Guarded<State> m_state;
    ns::ObserverToken m_observer;
};
