#pragma once
// The platform's data server, advert part: GET /advert/app_advert.html
// answers the advert configuration {"version", "app_finance": [{"key",
// "title", "url", "image_url"}]} (a query or body is refused with 400), and
// GET /advert/images/<name> answers the image bytes set for the name
// (404 for any other name). GET /news/home/synthesis.php?time=&key= answers
// the home composite news set with setHomeNews (or made by its source) once
// the key (the md5 of the time's last six digits and the news-home signing
// key) checks out; 403 otherwise.

#include "platform/foundation/Value.h"
#include "tests/fakes/FakePeer.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace fakes {

class FakeDataServer : public FakePeer {
public:
    FakeDataServer();
    // Stops serving first: the replies read the members.
    ~FakeDataServer() override { stop(); }

    static constexpr const char* kHomeNewsSigningKey = "zsk_tag_memo_7315";

    void setAdvertConfig(ns::Value config);
    // The reply of the home composite news, sent as its JSON text.
    void setHomeNews(ns::Value reply);
    // The reply made when it is asked for (a set that moves with the
    // clock), in place of setHomeNews's.
    using HomeNewsSource = std::function<ns::Value()>;
    void setHomeNewsSource(HomeNewsSource source);
    // Served at /advert/images/<name>; imageUrl() gives its address.
    void setImage(const std::string& name, std::string bytes);
    std::string imageUrl(const std::string& name) const { return url("/advert/images/" + name); }
    // A configuration with one advert per key, titled "<key> 广告", each
    // with an image at /advert/images/<key>.png.
    ns::Value advertConfigFor(const std::string& version, const std::vector<std::string>& keys) const;

private:
    std::mutex m_mutex;
    ns::Value m_config = ns::Value::object();
    std::map<std::string, std::string> m_images;
    ns::Value m_homeNews = { { "code", 0 } };
    HomeNewsSource m_homeNewsSource;
};

}  // namespace fakes
