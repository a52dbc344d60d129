/*
 * Serves pages of news lists and single articles, both only after signedFields() has recomputed
 * the request's key and found it equal. The list handler passes the checked fields on to page(),
 * which cuts a page from the column's stored items; the article handler looks its document up by
 * column and id. Items, articles and the signing key share one mutex with the setters, so content
 * can be replaced between requests.
 */
#include "tests/fakes/FakeNewsServer.h"

#include "platform/foundation/Configuration.h"

namespace fakes {

FakeNewsServer::FakeNewsServer()
{
    serve("GET", "/news/news.aspx", [this](const Request& request) {
        auto fields = signedFields(request, "last_id");
        if (!fields)
            return json({ { "code", 1 }, { "msg", "key error" } });
        return page(*fields);
    });
    serve("GET", "/news/newsDetail.aspx", [this](const Request& request) {
        auto fields = signedFields(request, "news_id");
        if (!fields)
            return text("key error", 403);
        // Copying the shared pointer keeps the document alive after the lock is released, even if
        // setArticle() replaces it while the reply is being built.
        std::shared_ptr<const std::string> document;
        {
            std::lock_guard lock(m_mutex);
            auto article = m_articles.find(
                { (*fields)["column"].get<std::string>(), (*fields)["news_id"].get<std::string>() });
            if (article == m_articles.end())
                return text("no such article", 404);
            document = article->second;
        }
        // rfind with position 0 is a prefix test. It is case-sensitive, and leading white space
        // before the tag makes the document count as XML.
        Reply reply = text(*document);
        // An article is an HTML page, or (the pop-up's other form) XML.
        bool html = document->rfind("<html", 0) == 0 || document->rfind("<!DOCTYPE", 0) == 0;
        reply.contentType = html ? "text/html; charset=utf-8" : "text/xml";
        return reply;
    });
}

std::optional<ns::Value> FakeNewsServer::signedFields(const Request& request, const char* idField)
{
    auto fields = exactly(decodeFields(request.query), { "column", idField, "time", "key" });
    if (!fields)
        return std::nullopt;
    std::string time = (*fields)["time"].get<std::string>();
    // A time of "20150602083015" contributes "083015"; one of six characters or fewer is used
    // whole. An empty time is refused below even when its key matches.
    std::string timeKey = time.size() > 6 ? time.substr(time.size() - 6) : time;
    std::string key;
    {
        std::lock_guard lock(m_mutex);
        // The setting is looked up per request, so nullopt passed to setSigningKey() returns to
        // its current value.
        key = m_signingKey.value_or(ns::Configuration::shared().string("news.signingKey"));
    }
    std::string expected =
        signature({ (*fields)["column"].get<std::string>(), (*fields)[idField].get<std::string>(), timeKey, key });
    if (time.empty() || (*fields)["key"] != expected)
        return std::nullopt;
    return fields;
}

// Pages forward from the item after last_id. With 45 items, "0" gives indexes 0 to 19, the id at
// index 19 gives 20 to 39, and the id at index 39 gives the last five. An unknown column gives an
// empty list with code 0.
FakeHttpServer::Reply FakeNewsServer::page(const ns::Value& fields)
{
    std::lock_guard lock(m_mutex);
    ns::Value news = ns::Value::array();
    auto column = m_news.find(fields["column"].get<std::string>());
    if (column != m_news.end()) {
        const ns::Value& items = column->second;
        std::string lastId = fields["last_id"].get<std::string>();
        std::size_t start = 0;
        if (lastId != "0") {
            // Starting at the end makes an unknown last_id answer an empty page instead of the
            // first one again. If an id occurs twice, the later position wins.
            start = items.size();
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (ns::stringForKey(items[i], "NewsID") == lastId)
                    start = i + 1;
            }
        }
        for (std::size_t i = start; i < items.size() && news.size() < kPageSize; ++i)
            news.push_back(items[i]);
    }
    return json({ { "code", 0 }, { "msg", "" }, { "news", news } });
}

void FakeNewsServer::setNews(std::string column, ns::Value items)
{
    std::lock_guard lock(m_mutex);
    m_news[std::move(column)] = std::move(items);
}

// Ids count upwards: column "7", first 3 and count 2 give "7-3" and then "7-4".
ns::Value FakeNewsServer::makeItems(const std::string& column, int first, int count)
{
    ns::Value items = ns::Value::array();
    for (int n = first; n < first + count; ++n) {
        std::string id = column + "-" + std::to_string(n);
        items.push_back({ { "NewsID", id }, { "NewsTitle", "标题 " + id }, { "NewsTime", "2015-06-02 08:30" },
                          { "FirstColImage", "" } });
    }
    return items;
}

void FakeNewsServer::setSigningKey(std::optional<std::string> key)
{
    std::lock_guard lock(m_mutex);
    m_signingKey = std::move(key);
}

void FakeNewsServer::setArticle(std::string column, std::string newsId, std::string document)
{
    setArticle(std::move(column), std::move(newsId), std::make_shared<const std::string>(std::move(document)));
}

// The document must not be null, because the article handler dereferences it without a check.
void FakeNewsServer::setArticle(
    std::string column, std::string newsId, std::shared_ptr<const std::string> document)
{
    std::lock_guard lock(m_mutex);
    m_articles[{ std::move(column), std::move(newsId) }] = std::move(document);
}

}  // namespace fakes
