/*
 * Plays the push service for tests: it checks each posted request strictly, records what passes
 * and answers from the state built up so far. A request runs through handle, then check, then
 * either a scripted reply or answer, which knows the registered tokens and the tags of each token.
 * A malformed request gets a 400 and a line in the refusals, while an unregistered device gets a
 * 200 whose body holds the error. Request handling and the test's own calls share this state under
 * one non-recursive mutex. A token must have registered before its other requests can succeed.
 */
#include "tests/fakes/FakePushService.h"

#include <algorithm>

namespace fakes {

namespace {

const char* const kPaths[] = { "/register", "/launch", "/push_logs", "/tag/get", "/tag/add",
                               "/tag/delete", "/tag/reset", "/alias", "/alias/set", "/alias/delete" };

// Hex of whole bytes: an odd number of digits fails, as do empty text and upper case, so "0a1f"
// passes while "0A1F" and "0a1" do not.
bool isLowerHex(const std::string& text)
{
    return !text.empty() && text.size() % 2 == 0
        && std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Empty pieces are dropped, so "a,,b" gives a and b, and empty text gives no tags.
std::vector<std::string> splitTags(const std::string& text)
{
    std::vector<std::string> tags;
    std::size_t start = 0;
    while (start <= text.size()) {
        // At the last piece find returns npos, which min turns into the text's size; start then
        // becomes size + 1 and ends the loop.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        if (comma > start)
            tags.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return tags;
}

FakeHttpServer::Reply jsonReply(const FakePushService::Json& value, int status = 200)
{
    return FakeHttpServer::Reply(value.dump(), status).type("application/json");
}

}  // namespace

FakePushService::FakePushService(std::string appKey)
    : m_appKey(std::move(appKey))
{
    // Each handler holds its path as its own string, so handle can tell which of the ten paths was
    // asked.
    for (const char* path : kPaths)
        serve("POST", path, [this, path = std::string(path)](const Request& request) { return handle(path, request); });
}

const std::vector<std::string>& FakePushService::headerKeys()
{
    static const std::vector<std::string> keys = {
        "idfa", "oid", "idfv", "device_model", "resolution", "os", "os_version", "country", "carrier", "access",
        "language", "timezone", "package_name", "app_version", "short_version", "display_name", "sdk_version",
        "appkey", "channel", "sdk_type",
    };
    return keys;
}

void FakePushService::setLaunchPolicy(std::optional<Json> policy)
{
    // Replies read the policy under the same lock, so a change made during a request shows up
    // either whole or not at all.
    std::lock_guard lock(m_mutex);
    m_launchPolicy = std::move(policy);
}

void FakePushService::setTagPolicy(std::optional<Json> policy)
{
    std::lock_guard lock(m_mutex);
    m_tagPolicy = std::move(policy);
}

void FakePushService::script(const std::string& path, std::optional<Reply> reply)
{
    std::lock_guard lock(m_mutex);
    // A second script for a path replaces the first instead of being ignored, as a plain insert
    // would do.
    if (reply)
        m_scripts.insert_or_assign(path, *reply);
    else
        m_scripts.erase(path);
}

std::vector<FakePushService::Json> FakePushService::bodies(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_bodies.find(path);
    // A path without accepted requests gives an empty list. The caller gets a copy, which later
    // requests do not change.
    return found == m_bodies.end() ? std::vector<Json>() : found->second;
}

std::set<std::string> FakePushService::registeredTokens() const
{
    std::lock_guard lock(m_mutex);
    return m_registered;
}

std::vector<std::string> FakePushService::refusals() const
{
    std::lock_guard lock(m_mutex);
    return m_refusals;
}

FakeHttpServer::Reply FakePushService::handle(const std::string& path, const Request& request)
{
    // Takes the mutex itself, so it may only be called before handle locks further down; calling
    // it after that would deadlock.
    auto refuse = [&](const std::string& reason) {
        std::lock_guard lock(m_mutex);
        m_refusals.push_back(path + ": " + reason);
        return jsonReply({ { "errors", reason } }, 400);
    };
    const std::optional<std::string> type = request.header("Content-type");
    // A missing header is an empty optional, which is unequal to the text and so is refused too.
    // The comparison is exact, down to the lack of a space after the semicolon.
    if (type != "application/json;charset=utf-8")
        return refuse("content type " + type.value_or("(none)"));
    // With exceptions turned off, bad JSON comes back as a discarded value, which the next test
    // catches.
    const Json body = Json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return refuse("body is not a JSON object");
    // Runs without the lock, which is sound because check reads only the body, the constant key
    // list and m_appKey, set once in the constructor.
    if (std::optional<std::string> reason = check(path, body))
        return refuse(*reason);
    std::lock_guard lock(m_mutex);
    // Recorded before the script is looked up, so bodies also shows requests that got a scripted
    // reply. Such a request skips answer and changes nothing else: a scripted /register leaves its
    // token unregistered.
    m_bodies[path].push_back(body);
    if (auto scripted = m_scripts.find(path); scripted != m_scripts.end())
        return scripted->second;
    return answer(path, body);
}

// The tests build on each other: once the members are known to be present and of the right type,
// later lines index them directly. Indexing a const JSON object by an absent key is undefined, so
// keep this order when adding a test.
std::optional<std::string> FakePushService::check(const std::string& path, const Json& body) const
{
    // Serves as both the allowed and the required list: a member named here must be present, and
    // one not named here is refused.
    std::vector<std::string> allowed = { "header", "device_token" };
    if (path == "/push_logs")
        allowed.push_back("actions");
    if (path == "/tag/add" || path == "/tag/delete")
        allowed.push_back("tags");
    // The prefix covers all three alias paths.
    if (path.rfind("/alias", 0) == 0) {
        allowed.push_back("alias");
        allowed.push_back("type");
    }
    for (const auto& [key, value] : body.items()) {
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
            return "unexpected member " + key;
    }
    for (const std::string& key : allowed) {
        if (!body.contains(key))
            return "missing member " + key;
    }
    if (!body["device_token"].is_string() || !isLowerHex(body["device_token"].get<std::string>()))
        return "device_token is not lower-case hex";

    const Json& header = body["header"];
    if (!header.is_object())
        return "header is not an object";
    // Builds the one key order accepted for this header: the fixed keys, then unique_id, then
    // req_time, then the position. Only lng brings in lat and gps_time, so the three come together
    // or not at all.
    std::vector<std::string> expected = headerKeys();
    if (header.contains("unique_id"))
        expected.push_back("unique_id");
    if (header.contains("req_time"))
        expected.push_back("req_time");
    if (header.contains("lng"))
        expected.insert(expected.end(), { "lng", "lat", "gps_time" });
    // Json is an ordered type, so items() yields the keys as they were sent. A sorting JSON type
    // would lose that order and make the comparison below meaningless.
    std::vector<std::string> sent;
    for (const auto& [key, value] : header.items())
        sent.push_back(key);
    if (sent != expected)
        return "header keys out of order or unknown";
    for (const std::string& key : headerKeys()) {
        if (!header[key].is_string())
            return "header " + key + " is not text";
    }
    if (header["appkey"] != m_appKey)
        return "unknown appkey";
    if (header["os"] != "iOS" || header["sdk_type"] != "iOS")
        return "wrong os or sdk_type";
    for (const char* key : { "req_time", "lng", "lat", "gps_time" }) {
        if (header.contains(key) && !header[key].is_number())
            return std::string("header ") + key + " is not a number";
    }
    // Log uploads alone may leave the time out.
    if (path != "/push_logs" && !header.contains("req_time"))
        return "header req_time missing";

    if (path == "/push_logs") {
        const Json& actions = body["actions"];
        if (!actions.is_array() || actions.empty())
            return "actions is not a non-empty array";
        for (const Json& action : actions) {
            // A missing action_type defaults to null, which differs from 1 and so fails like a
            // wrong number.
            if (!action.is_object() || !action.contains("msg_id") || !action["msg_id"].is_string() || action["msg_id"] == ""
                || action.value("action_type", Json()) != 1 || !action.contains("ts") || !action["ts"].is_number())
                return "malformed action";
            for (const auto& [key, value] : action.items()) {
                if (key != "msg_id" && key != "action_type" && key != "ts" && key != "duration")
                    return "unexpected action member " + key;
            }
            if (action.contains("duration") && !action["duration"].is_number())
                return "duration is not a number";
        }
    }
    if (body.contains("tags")) {
        if (!body["tags"].is_string() || body["tags"] == "")
            return "tags is not a non-empty text";
        // Counts the tags as sent, with repeats but without empty pieces. The limit on a token's
        // whole list is applied in answer.
        if (splitTags(body["tags"]).size() > kMaxTags)
            return "more than 64 tags";
    }
    if (body.contains("alias") && (!body["alias"].is_string() || body["alias"] == "" || !body["type"].is_string() || body["type"] == ""))
        return "alias or type is not a non-empty text";
    return std::nullopt;
}

// Expects handle to hold the mutex and check to have passed, since it changes the state and reads
// the members without testing them.
FakeHttpServer::Reply FakePushService::answer(const std::string& path, const Json& body)
{
    const std::string token = body["device_token"];
    if (path == "/register" || path == "/launch") {
        if (path == "/register")
            m_registered.insert(token);
        else if (!m_registered.count(token))
            return jsonReply({ { "errors", { { "code", 404 }, { "message", "unknown device" } } } });
        Json reply = { { "success", "ok" } };
        if (m_launchPolicy)
            reply["launch_policy"] = *m_launchPolicy;
        if (m_tagPolicy)
            reply["tag_policy"] = *m_tagPolicy;
        return jsonReply(reply);
    }
    // Guards every remaining path, /push_logs included.
    if (!m_registered.count(token))
        return jsonReply({ { "errors", { { "code", 404 }, { "message", "unknown device" } } } });
    std::vector<std::string>& tags = m_tags[token];
    // Reads the list when called, so the number reflects any change made before it. The casts keep
    // the subtraction signed.
    auto remain = [&] { return Json(long(kMaxTags) - long(tags.size())); };
    if (path == "/tag/get") {
        std::string joined;
        for (const std::string& tag : tags)
            joined += (joined.empty() ? "" : ",") + tag;
        return jsonReply({ { "success", "ok" }, { "tags", joined }, { "remain", remain() } });
    }
    if (path == "/tag/add") {
        std::vector<std::string> added = splitTags(body["tags"]);
        // Works on a copy so that an add over the limit changes nothing. With 60 tags and 5 new
        // ones, merged has 65, the reply is "fail" and remain is still 4. Tags already present
        // take no extra room.
        std::vector<std::string> merged = tags;
        for (const std::string& tag : added) {
            if (std::find(merged.begin(), merged.end(), tag) == merged.end())
                merged.push_back(tag);
        }
        if (merged.size() > kMaxTags)
            return jsonReply({ { "success", "fail" }, { "remain", remain() } });
        tags = merged;
        return jsonReply({ { "success", "ok" }, { "remain", remain() } });
    }
    if (path == "/tag/delete") {
        // Deleting a tag the token does not have is no error.
        for (const std::string& tag : splitTags(body["tags"]))
            tags.erase(std::remove(tags.begin(), tags.end(), tag), tags.end());
        return jsonReply({ { "success", "ok" }, { "remain", remain() } });
    }
    if (path == "/tag/reset") {
        tags.clear();
        return jsonReply({ { "success", "ok" }, { "remain", remain() } });
    }
    return jsonReply({ { "success", "ok" } });  // push_logs and aliases
}

}  // namespace fakes
