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
#include <string_view>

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

    // What a configuration answer carries, each field read with its kind: a
    // field of another kind is refused, as if the server had not sent it.
    struct Answer {
        std::optional<long long> reportPolicy;
        std::optional<long long> reportInterval;  // 10 when below 10 or above 86400
        std::optional<ns::Value> adRequest;       // a number, a boolean or a text
        std::optional<ns::Value> lastConfigTime;  // only with "config_update" = "Yes"
        std::optional<ns::Value> onlineParams;    // a dictionary, only with "config_update" = "Yes"
    };
    static Answer readAnswer(std::string_view data);
    // The advertising URL of an advertising answer; empty when it gives none.
    static std::string readAdURL(std::string_view data);
    // Applies a configuration answer to the settings.
    static void updateUserDefaults(const Answer& answer);

    static constexpr const char* kFinishedNotification = "OnlineConfigDidFinishedNotification";
    static constexpr const char* kGotAppkeyNotification = "cvGotAppkeyNotification";

    CVStatsOnlineConfig();
    ~CVStatsOnlineConfig();

private:
    void runUpdateOnlineConfig();
    void executeData(const std::string& data);
    void prepareFetchAdURL(const std::optional<ns::Value>& answeredAdRequest);

    struct State {
        // An update waits for the app key.
        bool updateOnlineConfigJobFlag { false };
        bool shouldGetAdURL { true };
        std::string adURL;
    };
    ns::Guarded<State> m_state;
    ns::ObserverToken m_observer;
};
