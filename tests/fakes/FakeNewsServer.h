#pragma once
// The news data server. GET /news/news.aspx?column=&last_id=&time=&key=
// answers {"code", "msg", "news"} with a page of a column's items after
// last_id ("0" for the first page); GET /news/newsDetail.aspx?column=
// &news_id=&time=&key= answers an article document. Every request must be
// signed: key = md5(column + last_id or news_id + the last six characters
// of time + the "news.signingKey" setting); a wrong key is refused.

#include "tests/fakes/FakePeer.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace fakes {

class FakeNewsServer : public FakePeer {
public:
    static constexpr std::size_t kPageSize = 20;

    FakeNewsServer();
    // Stops serving first: the replies read the members.
    ~FakeNewsServer() override { stop(); }

    // A column's items, newest first, each with a "NewsID".
    void setNews(std::string column, ns::Value items);
    // `count` items "<column>-<n>" numbered from `first`.
    static ns::Value makeItems(const std::string& column, int first, int count);
    // The document newsDetail.aspx answers for one article: served as HTML
    // when it starts as an HTML page, else as XML.
    void setArticle(std::string column, std::string newsId, std::string document);
    // The same, shared: one page served as many articles is held once.
    void setArticle(std::string column, std::string newsId, std::shared_ptr<const std::string> document);
    // The key the server signs with; the setting's value unless one is set.
    void setSigningKey(std::optional<std::string> key);

private:
    // The request's fields when they are exactly `names` and the last two
    // are a valid time and key for the others.
    std::optional<ns::Value> signedFields(const Request& request, const char* idField);
    Reply page(const ns::Value& fields);

    std::mutex m_mutex;
    std::map<std::string, ns::Value> m_news;
    std::map<std::pair<std::string, std::string>, std::shared_ptr<const std::string>> m_articles;
    std::optional<std::string> m_signingKey;
};

}  // namespace fakes
