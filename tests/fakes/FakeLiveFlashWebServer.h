#pragma once
// The live-flash web server: GET /index.php?page=qvnews&time=&last_id=&key=
// answers a JSON array of live-flash items, newest first: the newest page
// for last_id "0", else the page after that id. The key must be the
// lower-case md5 of the request's own URL up to "&key" ("http://", the
// Host header, the path and the query as sent), the ten-minute stamp of
// `time` in the device's time zone ("ddHHmm" cut to 5 characters, then
// "0") and the "liveFlash.signingKey" setting; anything else is refused
// with 403. The request does not name the device's zone, so the stamp of
// `time` in any zone a device can be in (UTC-12:00 to UTC+14:00, in
// quarter hours) is taken: a phone outside China signs in its own zone.

#include "platform/foundation/Value.h"
#include "tests/fakes/FakePeer.h"

#include <mutex>
#include <optional>
#include <string>

namespace fakes {

class FakeLiveFlashWebServer : public FakePeer {
public:
    static constexpr std::size_t kPageSize = 20;

    FakeLiveFlashWebServer();
    // Stops serving first: the replies read the members.
    ~FakeLiveFlashWebServer() override { stop(); }

    // The items, newest first.
    void setItems(ns::Value items);
    // Takes the stamp of this zone only ("" = of any zone), for a test
    // that knows the device's zone.
    void setTimeZone(std::string zone);
    // The host:port the client names, e.g. for the "liveFlash.webHost" setting.
    std::string hostAndPort() const;

    // `count` items numbered down from `newest`, ids of 18 characters; every
    // third one a data release.
    static ns::Value makeItems(int newest, int count);

private:
    bool signatureHolds(const Request& request, const ns::Value& fields);

    std::mutex m_mutex;
    ns::Value m_items = ns::Value::array();
    std::string m_timeZone;
};

}  // namespace fakes
