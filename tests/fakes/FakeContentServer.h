#pragma once
// The product content server's trading-strategy documents: GET
// /category/index.xml (no query) lists the categories, each with the
// address of its article list on this server (/category/list<typeno>.xml),
// which answers <root> of <item> {title, pubDate, ID}. Texts are
// XML-escaped.

#include "tests/fakes/FakePeer.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace fakes {

class FakeContentServer : public FakePeer {
public:
    struct Article {
        std::string title, pubDate, id;
    };

    FakeContentServer();

    // Categories by name; their lists start empty.
    void setCategories(std::vector<std::string> names);
    void setArticles(std::size_t category, std::vector<Article> articles);
    // Every later reply is an empty 200 body.
    void setEmptyReplies(bool empty) { m_empty = empty; }
    static std::string listPath(std::size_t category);
    // Four categories with a few articles each.
    void loadDemo();

private:
    std::string listXml(std::size_t category);

    std::mutex m_mutex;
    std::vector<std::string> m_categories;
    std::map<std::size_t, std::vector<Article>> m_articles;
    std::atomic<bool> m_empty { false };
};

}  // namespace fakes
