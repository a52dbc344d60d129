#pragma once
// The push service. Every request is a POST of one JSON object with
// "Content-type: application/json;charset=utf-8" to one of ten paths:
// /register, /launch, /push_logs, /tag/get, /tag/add, /tag/delete,
// /tag/reset, /alias, /alias/set, /alias/delete. The body holds "header"
// (the installation's keys, in their fixed order, with the expected
// application key), "device_token" (lower-case hex) and the path's own
// members; anything else is refused with 400 and {"errors": reason}.
//
// Register keeps the device; launch, tags and aliases want a registered
// device. Replies carry "success" and, for register and launch, the
// launch and tag policies the test set. A test can script any path's reply.

#include "tests/fakes/FakePeer.h"

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fakes {

class FakePushService : public FakePeer {
public:
    using Json = nlohmann::ordered_json;

    explicit FakePushService(std::string appKey);
    // Stops serving first: the replies read the members.
    ~FakePushService() override { stop(); }

    // The header keys, in the order the client must send them.
    static const std::vector<std::string>& headerKeys();

    // What register and launch replies carry (absent when nullopt).
    void setLaunchPolicy(std::optional<Json> policy);
    void setTagPolicy(std::optional<Json> policy);
    // Replaces the service's answer on one path until cleared (nullopt).
    void script(const std::string& path, std::optional<Reply> reply);

    // The bodies of the accepted requests to a path, as sent.
    std::vector<Json> bodies(const std::string& path) const;
    std::set<std::string> registeredTokens() const;
    // Requests refused as malformed, with the reason.
    std::vector<std::string> refusals() const;

    static constexpr std::size_t kMaxTags = 64;

private:
    Reply handle(const std::string& path, const Request& request);
    // The reason the body is malformed for the path, or nullopt.
    std::optional<std::string> check(const std::string& path, const Json& body) const;
    Reply answer(const std::string& path, const Json& body);

    std::string m_appKey;
    mutable std::mutex m_mutex;
    std::optional<Json> m_launchPolicy;
    std::optional<Json> m_tagPolicy;
    std::map<std::string, Reply> m_scripts;
    std::map<std::string, std::vector<Json>> m_bodies;
    std::set<std::string> m_registered;
    std::map<std::string, std::vector<std::string>> m_tags;  // by device token
    std::vector<std::string> m_refusals;
};

}  // namespace fakes
