/*
 * Answers an analytics client's uploads over loopback and keeps what arrived for a test to
 * inspect. An upload goes through handleLog to answerLog, which checks the headers, decodes the
 * envelope, records it and only then lets the mode choose the reply; a malformed one is refused
 * whatever the mode. The configuration endpoints run no handler of this class: their setters
 * install ready-made replies, and formRequests reads the requests back from the server's own
 * record. One mutex guards the script and the recorded uploads, which handlers and tests both
 * touch.
 */
#include "tests/fakes/FakeAnalyticsCollector.h"

#include "analytics/CVEnvelope.h"
#include "analytics/CVTImprint.h"
#include "analytics/CVTResponse.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/Text.h"

#include <algorithm>
#include <regex>

namespace fakes {

// The handler captures this, so the object must stay in place while the server runs. m_server is
// declared last and is therefore destroyed first, before the mutex and the lists the handler uses.
FakeAnalyticsCollector::FakeAnalyticsCollector(std::string appKey) : m_appKey(std::move(appKey))
{
    m_server.on("POST", "/app_logs", [this](const FakeHttpServer::Request& request) { return handleLog(request); });
    setOnlineConfig(ns::Value { { "config_update", "No" } });
    setAdAnswer(ns::Value { { "status", 0 }, { "count", 0 }, { "ad_urls", ns::Value::array() } });
    setUpdateAnswer(ns::Value { { "update", "NO" } });
}

std::string FakeAnalyticsCollector::acceptBody()
{
    return *CVTResponse(1, std::nullopt, nullptr).toBinary();
}

void FakeAnalyticsCollector::setMode(Mode mode)
{
    std::lock_guard lock(m_mutex);
    m_mode = mode;
}

void FakeAnalyticsCollector::setDelay(double seconds)
{
    std::lock_guard lock(m_mutex);
    m_delay = seconds;
}

void FakeAnalyticsCollector::setImprint(std::shared_ptr<CVTImprint> imprint)
{
    std::lock_guard lock(m_mutex);
    m_imprint = std::move(imprint);
}

namespace {

FakeHttpServer::Reply jsonReply(const ns::Value& answer)
{
    return FakeHttpServer::Reply(*ns::JsonSerialization::dataWithJSONObject(answer)).type("application/json");
}

}  // namespace

void FakeAnalyticsCollector::setOnlineConfig(const ns::Value& answer)
{
    m_server.on("POST", "/check_config_update", jsonReply(answer));
}

void FakeAnalyticsCollector::setAdAnswer(const ns::Value& answer)
{
    m_server.on("POST", "/api/get_ad_url", jsonReply(answer));
}

void FakeAnalyticsCollector::setUpdateAnswer(const ns::Value& answer)
{
    m_server.on("POST", "/api/check_app_update", jsonReply(answer));
}

std::vector<FakeAnalyticsCollector::Upload> FakeAnalyticsCollector::uploads() const
{
    std::lock_guard lock(m_mutex);
    return m_uploads;
}

std::vector<FakeAnalyticsCollector::Upload> FakeAnalyticsCollector::accepted() const
{
    std::lock_guard lock(m_mutex);
    return m_accepted;
}

std::string FakeAnalyticsCollector::lastProblem() const
{
    std::lock_guard lock(m_mutex);
    return m_lastProblem;
}

// Keeps just the form posts whose content decodes to JSON; others are skipped without a sign, so
// the result can be shorter than the server's list of requests. The prefix is 8 characters long:
// what follows it in "content=%7B%7D" unescapes to "{}", an empty object.
std::vector<ns::Value> FakeAnalyticsCollector::formRequests(std::string_view path) const
{
    std::vector<ns::Value> forms;
    for (const auto& request : m_server.requests(path)) {
        if (!ns::hasPrefix(request.body, "content=") || request.header("Content-Type") != "application/x-www-form-urlencoded")
            continue;
        auto json = ns::percentUnescape(std::string_view(request.body).substr(8));
        if (!json)
            continue;
        if (auto value = ns::JsonSerialization::JSONObjectWithData(*json))
            forms.push_back(*value);
    }
    return forms;
}

FakeHttpServer::Reply FakeAnalyticsCollector::handleLog(const FakeHttpServer::Request& request)
{
    // answerLog locks m_mutex itself and std::mutex is not recursive, so the lock for reading the
    // delay has to come after this call.
    auto reply = answerLog(request);
    std::lock_guard lock(m_mutex);
    return reply.after(m_delay);
}

FakeHttpServer::Reply FakeAnalyticsCollector::answerLog(const FakeHttpServer::Request& request)
{
    // Takes the lock itself, so it may be called only above the function's own lock further down.
    // The client sees just code 0 and "bad envelope"; the precise reason goes to lastProblem().
    auto refuse = [this](std::string problem) {
        std::lock_guard lock(m_mutex);
        m_lastProblem = std::move(problem);
        return FakeHttpServer::Reply(*CVTResponse(0, std::string("bad envelope"), nullptr).toBinary())
            .type("application/octet-stream");
    };
    if (request.header("Msg-Type") != "envelope" || request.header("Content-Type") != "envelope")
        return refuse("Msg-Type and Content-Type must be envelope");
    // "<sdk type>/<sdk version> <name>/<version> <model>/<os version> <key MD5>"
    static const std::regex sdkHeader(R"([^ /]+/[^ /]+ [^ /]*/[^ /]* [^ /]*/[^ /]* [0-9A-F]{32})");
    auto sdk = request.header("X-Corvane-Sdk");
    // The whole value must match. The name, model and their versions may be empty, the SDK type
    // and version may not, and the MD5 must be in upper case.
    if (!sdk || !std::regex_match(*sdk, sdkHeader))
        return refuse("X-Corvane-Sdk is malformed: " + sdk.value_or("(none)"));
    std::string problem;
    auto decoded = AnalyticsEnvelopeDecoder::decode(request.body, m_appKey, &problem);
    if (!decoded)
        return refuse(problem);

    std::lock_guard lock(m_mutex);
    // Recorded before the mode is looked at, so uploads() also shows envelopes that are then
    // refused or answered with garbage.
    m_uploads.push_back({ *decoded, request.body });
    switch (m_mode) {
    case Mode::Accept: {
        const auto& guid = decoded->envelope->guid();
        // A guid already accepted gets the same accepting answer but no second entry: one envelope
        // sent twice gives two uploads() and one accepted().
        bool retry = std::any_of(m_accepted.begin(), m_accepted.end(),
            [&](const Upload& upload) { return upload.decoded.envelope->guid() == guid; });
        if (!retry)
            m_accepted.push_back(m_uploads.back());
        CVTResponse response(1, std::string("ok"), m_imprint);
        if (!m_imprint)
            response.unsetImprint();
        return FakeHttpServer::Reply(*response.toBinary()).type("application/octet-stream");
    }
    case Mode::Refuse:
        return FakeHttpServer::Reply(*CVTResponse(0, std::string("refused"), nullptr).toBinary());
    case Mode::ServerError:
        return FakeHttpServer::Reply("internal error", 500);
    case Mode::Empty:
        return FakeHttpServer::Reply("");
    case Mode::Cut:
        return FakeHttpServer::Reply(acceptBody()).cutAt(3);
    case Mode::Garbage:
        return FakeHttpServer::Reply(FakeHttpServer::garbage(64));
    }
    // Each Mode returns above; this is reached only by a value outside the enum.
    return FakeHttpServer::Reply("", 500);
}

}  // namespace fakes
