#pragma once
// The product content server.
// - Slideshow: GET /slideshow/ios.xml answers the document set with
//   setSlideshow (404 before), and GET /slideshow/images/<name> the image
//   bytes set for the name (404 for any other name).
// - Trading strategy: GET /category/index.xml lists the categories, each
//   with the address of its article list on this server
//   (/category/list<typeno>.xml), which answers <root> of <item> {title,
//   pubDate, ID}. Texts are XML-escaped.
// No path takes a query.

#include "tests/fakes/FakePeer.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fakes {

class FakeContentServer : public FakePeer {
public:
    struct Article {
        std::string title, pubDate, id;
    };

    FakeContentServer();
    // Stops serving first: the replies read the members.
    ~FakeContentServer() override { stop(); }

    // ---- Slideshow ----
    void setSlideshow(std::optional<std::string> xml);
    void setImage(const std::string& name, std::string bytes);
    std::string imageUrl(const std::string& name) const { return url("/slideshow/images/" + name); }
    // A document with the stamp and one frame per image name, its images
    // linking to "http://slide.test/<name>" in the app ("_self").
    std::string slideshowFor(const std::string& updatetime, const std::vector<std::string>& images) const;

    // ---- Trading strategy ----
    // Categories by name; their lists start empty.
    void setCategories(std::vector<std::string> names);
    void setArticles(std::size_t category, std::vector<Article> articles);
    // Every later strategy reply is an empty 200 body.
    void setEmptyReplies(bool empty) { m_empty = empty; }
    static std::string listPath(std::size_t category);
    // Four categories with a few articles each.
    void loadDemo();

private:
    std::string listXml(std::size_t category);

    std::mutex m_mutex;
    std::optional<std::string> m_slideshow;
    std::map<std::string, std::string> m_images;
    std::vector<std::string> m_categories;
    std::map<std::size_t, std::vector<Article>> m_articles;
    std::atomic<bool> m_empty { false };
};

}  // namespace fakes
