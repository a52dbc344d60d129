#pragma once
// The analytics collector on loopback: "POST /app_logs" takes an envelope,
// checks its headers and, with AnalyticsEnvelopeDecoder, its checksum, time
// stamp, compression and log entry, and answers a Thrift Response. It can be
// told to refuse, fail with 500, answer nothing, cut the connection or send
// garbage, to answer late, and to hand out an imprint. It keeps each
// accepted envelope once: one sent again byte for byte (the same guid) is a
// retry of the same upload. The online configuration answers
// "/check_config_update", "/api/get_ad_url" and "/api/check_app_update" with
// scripted JSON.

#include "tests/fakes/AnalyticsEnvelopeDecoder.h"
#include "tests/fakes/FakePeer.h"

#include "platform/foundation/ValueFwd.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CVTImprint;

namespace fakes {

class FakeAnalyticsCollector {
public:
    enum class Mode { Accept, Refuse, ServerError, Empty, Cut, Garbage };

    explicit FakeAnalyticsCollector(std::string appKey);

    // The peer's faults (FakePeer) come on top of the collector's modes.
    FakePeer& server() { return m_server; }
    // "http://127.0.0.1:<port>/app_logs"
    std::string logUrl() const { return m_server.url("/app_logs"); }
    std::string url(std::string_view path) const { return m_server.url(path); }

    void setMode(Mode mode);
    // Every answer waits this long first (a collector far away).
    void setDelay(double seconds);
    // Sent with every accepting answer from now on.
    void setImprint(std::shared_ptr<CVTImprint> imprint);
    // Scripted JSON answers of the configuration endpoints.
    void setOnlineConfig(const ns::Value& answer);
    void setAdAnswer(const ns::Value& answer);
    void setUpdateAnswer(const ns::Value& answer);

    struct Upload {
        AnalyticsEnvelopeDecoder::Upload decoded;
        std::string body;
    };
    // Every well-formed envelope that arrived, accepted or not.
    std::vector<Upload> uploads() const;
    // The accepted envelopes, each once, in the order first accepted.
    std::vector<Upload> accepted() const;
    // Why the last malformed envelope was refused; empty when none was.
    std::string lastProblem() const;
    // The "content" JSON of each configuration request to `path`.
    std::vector<ns::Value> formRequests(std::string_view path) const;

    // The minimal accepting answer: resp_code 1.
    static std::string acceptBody();

private:
    FakeHttpServer::Reply handleLog(const FakeHttpServer::Request& request);
    FakeHttpServer::Reply answerLog(const FakeHttpServer::Request& request);

    std::string m_appKey;
    mutable std::mutex m_mutex;
    Mode m_mode { Mode::Accept };
    double m_delay { 0 };
    std::shared_ptr<CVTImprint> m_imprint;
    std::vector<Upload> m_uploads;
    std::vector<Upload> m_accepted;
    std::string m_lastProblem;
    FakePeer m_server;
};

}  // namespace fakes
