#include "tests/fakes/FakeContentServer.h"

namespace fakes {

FakeContentServer::FakeContentServer()
{
    serve("GET", "/slideshow/ios.xml", [this](const Request& request) {
        if (!request.query.empty() || !request.body.empty())
            return text("unexpected query or body", 400);
        std::lock_guard lock(m_mutex);
        if (!m_slideshow)
            return text("no slideshow", 404);
        return text(*m_slideshow).type("text/xml; charset=utf-8");
    });
}

void FakeContentServer::setSlideshow(std::optional<std::string> xml)
{
    std::lock_guard lock(m_mutex);
    m_slideshow = std::move(xml);
}

void FakeContentServer::setImage(const std::string& name, std::string bytes)
{
    {
        std::lock_guard lock(m_mutex);
        m_images[name] = std::move(bytes);
    }
    serve("GET", "/slideshow/images/" + name, [this, name](const Request& request) {
        if (!request.query.empty())
            return text("unexpected query", 400);
        std::lock_guard lock(m_mutex);
        return Reply(m_images[name]).type("image/png");
    });
}

std::string FakeContentServer::slideshowFor(const std::string& updatetime, const std::vector<std::string>& images) const
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<slideshow updatetime=\"" + updatetime + "\">\n";
    for (const std::string& name : images)
        xml += "  <frame lowsrc=\"" + imageUrl(name) + "\" highsrc=\"" + imageUrl(name) + "\" href=\"http://slide.test/"
            + name + "\" target=\"_self\" title=\"" + name + "\"/>\n";
    return xml + "</slideshow>\n";
}

}  // namespace fakes
