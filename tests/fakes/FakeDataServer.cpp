/*
 * Serves an advert configuration, its images and a signed home news reply over GET. The
 * constructor registers the two fixed routes and setImage() adds one per image. The setters
 * replace members under m_mutex, and the handlers read them when a request comes in, so a change
 * takes effect with the next reply.
 */
#include "tests/fakes/FakeDataServer.h"

#include "platform/foundation/Value.h"

namespace fakes {

namespace {

constexpr std::string_view kImagePrefix = "/advert/images/";

}  // namespace

FakeDataServer::FakeDataServer()
{
    serve("GET", "/news/home/synthesis.php", [this](const Request& request) {
        auto fields = exactly(decodeFields(request.query), { "time", "key" });
        if (!fields || !request.body.empty())
            return text("bad query", 400);
        std::string time = (*fields)["time"].get<std::string>();
        // A time of six characters or fewer is signed whole, which also keeps size() - 6 from
        // wrapping: "1767571200" gives "571200", "1234" stays "1234".
        std::string lastSix = time.size() > 6 ? time.substr(time.size() - 6) : time;
        if ((*fields)["key"] != signature({ lastSix, kHomeNewsSigningKey }))
            return text("bad key", 403);
        // The source is copied under the lock and called after it is released, so it may itself
        // call a setter of this server without a deadlock.
        HomeNewsSource source;
        {
            std::lock_guard lock(m_mutex);
            source = m_homeNewsSource;
        }
        if (source)
            return text(source().dump()).type("application/json; charset=utf-8");
        std::lock_guard lock(m_mutex);
        return text(m_homeNews.dump()).type("application/json; charset=utf-8");
    });
    serve("GET", "/advert/app_advert.html", [this](const Request& request) {
        if (!request.query.empty() || !request.body.empty())
            return text("unexpected query or body", 400);
        std::lock_guard lock(m_mutex);
        return text(m_config.dump()).type("text/html; charset=utf-8");
    });
}

void FakeDataServer::setAdvertConfig(ns::Value config)
{
    std::lock_guard lock(m_mutex);
    m_config = std::move(config);
}

void FakeDataServer::setImage(const std::string& name, std::string bytes)
{
    {
        std::lock_guard lock(m_mutex);
        m_images[name] = std::move(bytes);
    }
    // Registered outside the block above, once the bytes are in place and m_mutex is free again.
    serve("GET", std::string(kImagePrefix) + name, [this, name](const Request& request) {
        if (!request.query.empty())
            return text("unexpected query", 400);
        std::lock_guard lock(m_mutex);
        return Reply(m_images[name]).type("image/png");
    });
}

// Returns the configuration without installing it; setAdvertConfig() does that. For the key "gold"
// the image is "gold.png", which must be given to setImage() under that name or its address has no
// image to answer with.
ns::Value FakeDataServer::advertConfigFor(const std::string& version, const std::vector<std::string>& keys) const
{
    ns::Value adverts = ns::Value::array();
    for (const auto& key : keys)
        adverts.push_back({ { "key", key }, { "title", key + " 广告" }, { "url", url("/advert/pages/" + key) },
                            { "image_url", imageUrl(key + ".png") } });
    return { { "version", version }, { "app_finance", std::move(adverts) } };
}

void FakeDataServer::setHomeNews(ns::Value reply)
{
    std::lock_guard lock(m_mutex);
    m_homeNews = std::move(reply);
}

// An empty function switches back to the reply kept by setHomeNews().
void FakeDataServer::setHomeNewsSource(HomeNewsSource source)
{
    std::lock_guard lock(m_mutex);
    m_homeNewsSource = std::move(source);
}

}  // namespace fakes
