/*
 * Serves a slideshow document, its images and a list of article categories as XML over GET. The
 * constructor registers the fixed paths, and setImage() adds one path per image name. Handlers
 * build their replies from the members at request time, so content set later shows up in the next
 * reply without registering the path again. m_mutex guards the content shared by setters and
 * handlers, while the empty-reply switch is an atomic read without it.
 */
#include "tests/fakes/FakeContentServer.h"

#include "platform/foundation/MarkupEscape.h"
#include "tests/fakes/FakeToolsServer.h"

namespace fakes {

namespace {

// The list paths are registered once, in the constructor, so this bounds how many categories can
// have a list. setCategories() cuts longer input to it.
constexpr std::size_t kMaxCategories = 16;

std::string element(const char* name, const std::string& text)
{
    return std::string("<") + name + ">" + ns::markupEscape(text) + "</" + name + ">";
}

}  // namespace

// Categories are counted from 0 in the code and from 1 in paths and typeno: category 0 has
// "/category/list1.xml".
std::string FakeContentServer::listPath(std::size_t category) { return "/category/list" + std::to_string(category + 1) + ".xml"; }

FakeContentServer::FakeContentServer()
{
    serve("GET", "/slideshow/ios.xml", [this](const Request& request) {
        if (!request.query.empty() || !request.body.empty())
            return text("unexpected query or body", 400);
        std::lock_guard lock(m_mutex);
        // Passing nullopt to setSlideshow() brings the 404 back.
        if (!m_slideshow)
            return text("no slideshow", 404);
        return text(*m_slideshow).type("text/xml; charset=utf-8");
    });
    serve("GET", "/category/index.xml", [this](const Request& request) {
        if (!request.query.empty())
            return text("unexpected query", 400);
        // Tested after the query, so a request with a query is still refused with 400 while empty
        // replies are on.
        if (m_empty)
            return text("");
        std::lock_guard lock(m_mutex);
        std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><root>";
        for (std::size_t i = 0; i < m_categories.size(); ++i)
            xml += "<item>" + element("typeno", std::to_string(i + 1)) + element("typename", m_categories[i])
                + element("typeupdateurl", url(listPath(i))) + "</item>";
        return text(xml + "</root>").type("text/xml");
    });
    // All sixteen paths answer from the start; one without articles gives an empty root element,
    // not a 404.
    for (std::size_t i = 0; i < kMaxCategories; ++i)
        serve("GET", listPath(i), [this, i](const Request& request) {
            if (!request.query.empty())
                return text("unexpected query", 400);
            if (m_empty)
                return text("");
            return text(listXml(i)).type("text/xml");
        });
}

std::string FakeContentServer::listXml(std::size_t category)
{
    std::lock_guard lock(m_mutex);
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><root>";
    // operator[] adds an empty list for a category that has none yet, which is why the lock is
    // needed even for this reading call.
    for (const Article& article : m_articles[category])
        xml += "<item>" + element("title", article.title) + element("pubDate", article.pubDate)
            + element("ID", article.id) + "</item>";
    return xml + "</root>";
}

void FakeContentServer::setCategories(std::vector<std::string> names)
{
    std::lock_guard lock(m_mutex);
    if (names.size() > kMaxCategories)
        names.resize(kMaxCategories);
    m_categories = std::move(names);
}

void FakeContentServer::setArticles(std::size_t category, std::vector<Article> articles)
{
    std::lock_guard lock(m_mutex);
    m_articles[category] = std::move(articles);
}

void FakeContentServer::loadDemo()
{
    // No lock is taken here, because setCategories() and setArticles() each lock the non-recursive
    // m_mutex themselves.
    setCategories({ "黄金策略", "白银策略", "原油策略", "外汇策略" });
    const char* metals[] = { "黄金", "白银", "原油", "外汇" };
    for (std::size_t i = 0; i < 4; ++i) {
        std::vector<Article> articles;
        // For i = 0 and n = 2 this gives the date "2026-12-12 09:30" and an ID ending in
        // "/article/1-2.html".
        for (int n = 1; n <= 3; ++n)
            articles.push_back({ std::string(metals[i]) + "日内交易策略第" + std::to_string(n) + "期",
                "2026-12-1" + std::to_string(n) + " 09:30", url("/article/" + std::to_string(i + 1) + "-" + std::to_string(n) + ".html") });
        setArticles(i, std::move(articles));
    }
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
    // Registered after the bytes are stored, so the path does not answer before its image exists.
    // The handler looks the name up again on each request.
    serve("GET", "/slideshow/images/" + name, [this, name](const Request& request) {
        if (!request.query.empty())
            return text("unexpected query", 400);
        std::lock_guard lock(m_mutex);
        return Reply(m_images[name]).type("image/png");
    });
}

// Only builds the text; it is served once it is handed to setSlideshow(). Both image sizes of a
// frame point to the same address.
std::string FakeContentServer::slideshowFor(const std::string& updatetime, const std::vector<std::string>& images) const
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<slideshow updatetime=\"" + updatetime + "\">\n";
    for (const std::string& name : images)
        xml += "  <frame lowsrc=\"" + imageUrl(name) + "\" highsrc=\"" + imageUrl(name) + "\" href=\"http://slide.test/"
            + name + "\" target=\"_self\" title=\"" + name + "\"/>\n";
    return xml + "</slideshow>\n";
}

}  // namespace fakes
