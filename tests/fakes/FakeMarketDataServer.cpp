/*
 * Answers the quote pages behind a signature check. Each route first has its fields and key
 * verified, then goes to answer(), where the page's script may reply and the content serves what
 * is left. Content, scripts and signing key can change while requests are served, so a mutex
 * guards them; it is held just long enough to copy them out.
 */
#include "tests/fakes/FakeMarketDataServer.h"

#include "platform/foundation/Configuration.h"
#include "platform/foundation/Text.h"

namespace fakes {

FakeMarketDataServer::FakeMarketDataServer()
{
    servePage(Page::List, "/list.php", { "excode", "time", "token", "key" });
    servePage(Page::Custom, "/custom.php", { "excode", "code", "time", "token", "key" });
    servePage(Page::Time, "/time.php", { "excode", "code", "time", "token", "key" });
    servePage(Page::KLine, "/kline.php", { "excode", "code", "type", "time", "token", "key" });
}

void FakeMarketDataServer::setContent(std::shared_ptr<Content> content)
{
    std::lock_guard lock(m_pagesMutex);
    m_content = std::move(content);
}

void FakeMarketDataServer::script(Page page, Script script)
{
    std::lock_guard lock(m_pagesMutex);
    if (script)
        m_scripts[page] = std::move(script);
    else
        m_scripts.erase(page);
}

void FakeMarketDataServer::setReply(Page page, Reply reply)
{
    // The lambda keeps its own copy of the reply and ignores the fields, so it never falls through
    // to the content.
    script(page, [reply](const ns::Value&) { return reply; });
}

void FakeMarketDataServer::setSigningKey(std::optional<std::string> key)
{
    std::lock_guard lock(m_pagesMutex);
    m_signingKey = std::move(key);
}

void FakeMarketDataServer::servePage(Page page, const char* path, std::vector<std::string_view> names)
{
    // The names are captured by value because the handler runs long after this call has returned.
    serve("GET", path, [this, page, names](const Request& request) {
        std::optional<ns::Value> fields = signedFields(request, names);
        if (!fields || (page == Page::Custom && (*fields)["excode"] != "custom"))
            return text("key error", 403);
        return answer(page, *fields);
    });
}

std::optional<ns::Value> FakeMarketDataServer::signedFields(const Request& request,
                                                            const std::vector<std::string_view>& names) const
{
    std::optional<ns::Value> fields = exactly(decodeFields(request.query), names);
    if (!fields)
        return std::nullopt;
    const ns::Configuration& settings = ns::Configuration::shared();
    std::string time = (*fields)["time"].get<std::string>();
    std::string token = (*fields)["token"].get<std::string>();
    std::string subject = (*fields)["excode"].get<std::string>();
    std::string key;
    {
        std::lock_guard lock(m_pagesMutex);
        key = m_signingKey.value_or(settings.string("market.signingKey"));
    }
    // Time "1765546200" signs as "546200"; one of six characters or fewer goes in whole.
    std::string expected = signature({ subject, time.size() > 6 ? time.substr(time.size() - 6) : time, token, key });
    if (time.empty() || token != settings.string("market.token") || (*fields)["key"] != expected)
        return std::nullopt;
    return fields;
}

FakeHttpServer::Reply FakeMarketDataServer::answer(Page page, const ns::Value& fields)
{
    // The copies keep the content and script alive if they are replaced during the request, and
    // let a script call setContent() or script() without a deadlock.
    std::shared_ptr<Content> content;
    Script script;
    {
        std::lock_guard lock(m_pagesMutex);
        content = m_content;
        if (auto found = m_scripts.find(page); found != m_scripts.end())
            script = found->second;
    }
    if (script) {
        if (std::optional<Reply> reply = script(fields))
            return *reply;
    }
    if (!content)
        return json(ns::Value::array());
    auto field = [&](const char* name) { return fields[name].get<std::string>(); };
    switch (page) {
    case Page::List:
        return json(content->quotes(field("excode")));
    case Page::Custom: {
        // "EX|CODE,EX|CODE": the rows in the order asked for.
        ns::Value rows = ns::Value::array();
        // The request drives the outer loop, which keeps its order. A code the exchange does not
        // list adds no row, and one asked for twice adds its row twice. An item that does not
        // split into two parts is skipped.
        for (const std::string& item : ns::split(field("code"), ",")) {
            std::vector<std::string> parts = ns::split(item, "|");
            if (parts.size() != 2)
                continue;
            for (const ns::Value& row : content->quotes(parts[0])) {
                if (ns::stringForKey(row, "Code") == parts[1])
                    rows.push_back(row);
            }
        }
        return json(rows);
    }
    case Page::Time:
        return json(content->timeShare(field("excode"), field("code")));
    case Page::KLine:
        return json(content->kline(field("excode"), field("code"), field("type")));
    }
    return json(ns::Value::array());
}

}  // namespace fakes
