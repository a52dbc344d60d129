#pragma once
// Fetches the report policy, the send interval and the free parameters set
// on the analytics server, and on request an advertising URL. A request
// asked for before the client has its key runs once the key arrives (asked
// twice, it still runs once).

#include "platform/foundation/Guarded.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

#include <optional>
#include <string>

class CVStatsOnlineConfig : public std::enable_shared_from_this<CVStatsOnlineConfig> {
public:
    static CVStatsOnlineConfig& shared();
    static void resetShared();

    // Runs the configuration request on the client's other queue.
    void updateOnlineConfig();
    void gotAppkey();
    // The stored free parameters; null when none.
    ns::Value getConfigParams() const;
    std::optional<std::string> getConfigParams(const std::string& key) const;
    // Runs the configuration request here, then the advertising request;
    // the URL or the empty text.
    std::string getAdURLFromServer();

    // Applies a configuration answer to the settings.
    static void updateUserDefaults(const ns::Value& answer);

    static constexpr const char* kFinishedNotification = "OnlineConfigDidFinishedNotification";
    static constexpr const char* kGotAppkeyNotification = "cvGotAppkeyNotification";

    CVStatsOnlineConfig();
    ~CVStatsOnlineConfig();

private:
    void runUpdateOnlineConfig();
    void executeData(const std::string& data);
    void prepareFetchAdURL(const ns::Value& answer);

    struct State {
        // An update waits for the app key.
        bool updateOnlineConfigJobFlag { false };
        bool shouldGetAdURL { true };
        std::string adURL;
    };
    ns::Guarded<State> m_state;
    ns::ObserverToken m_observer;
};
