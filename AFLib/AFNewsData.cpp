/*
 * Fetches news lists by column and the calendar rows of a date, and keeps the last usable results
 * in memory. A load builds its URL, starts a non-blocking GET through AFNetManager and returns;
 * the reply handler then checks the JSON, updates the stored data and tells the delegate, in that
 * order, so the delegate can read the new data inside its callback. A failed reply leaves the
 * stored data as it was and passes the error on. Replies that arrive after the object is gone are
 * dropped, because the pending requests hold it weakly.
 */
#include "AFLib/AFNewsData.h"

#include "AFLib/AFNetManager.h"
#include "AFLib/AFUtils.h"
#include "AFLib/AppSetting.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/SharedInstance.h"

namespace {

ns::SharedInstance<AFNewsData> s_sharedAFNewsData;

constexpr const char* kErrorDomain = "AFNewsData";
// BadReply marks a body of the wrong shape; Refused marks a well-formed reply in which the server
// itself reported a failure.
enum ErrorCode : long { BadReply = 1, Refused = 2 };

ns::Error badReply(const char* what)
{
    return ns::Error::make(kErrorDomain, BadReply, what);
}

// The items of a news reply that succeeded, or why there are none.
std::optional<ns::Error> newsItems(const std::string& body, ns::Value& items)
{
    auto reply = ns::JsonSerialization::JSONObjectWithData(body, ns::JsonSerialization::MutableContainers);
    if (!reply || !reply->is_object())
        return badReply("news reply is not a JSON object");
    // Checked before the list, so the server's own message wins over a complaint about a missing
    // list: {"code": 5, "msg": "x"} ends as Refused with "x", not as BadReply.
    if (ns::intValue(reply->value("code", ns::Value())) != 0) {
        std::string msg = ns::description(reply->value("msg", ns::Value("")));
        ns::log(msg);
        return ns::Error::make(kErrorDomain, Refused, msg);
    }
    const ns::Value* news = ns::find(*reply, "news");
    // An empty array passes: a column without news is a success, not an error. The output argument
    // is written only after this last check, so a failure leaves it untouched.
    if (!news || !news->is_array())
        return badReply("news reply holds no news list");
    items = *news;
    return std::nullopt;
}

}  // namespace

std::shared_ptr<AFNewsData> AFNewsData::manager() { return s_sharedAFNewsData.get(); }
void AFNewsData::resetManager() { s_sharedAFNewsData.reset(); }

// ---- Columns

const ns::Value& AFNewsData::newsInfoDict()
{
    // Built once, on the first call, and never destroyed before program exit, so callers may keep
    // the reference.
    static const ns::Value columns = {
        { "NEWS_YAO_WEN", "要闻" },      { "NEWS_ZHI_BO", "直播" },    { "NEWS_WAI_HUI", "外汇" },
        { "NEWS_JIN_YIN", "金银" },      { "NEWS_XI_DU_SHI_YOU", "石油" }, { "NEWS_SHANG_PIN", "商品" },
        { "NEWS_GU_SHI", "股市" },       { "NEWS_ZHAI_SHI", "债市" },  { "NEWS_MEI_LIAN_CHU", "美联储" },
        { "NEWS_YANG_HANG", "央行" },    { "NEWS_MEI_GUO", "美国" },   { "NEWS_ZHONG_GUO", "中国" },
        { "NEWS_OU_ZHOU", "欧洲" },      { "NEWS_MEI_ZHOU", "美洲" },  { "NEWS_YA_ZHOU", "亚洲" },
        { "NEWS_SHOU_CANG", "收藏" },
    };
    return columns;
}

const ns::Value& AFNewsData::newsKindArray()
{
    // An array, because the order of the columns counts here. It lists 15 of the 16 keys of
    // newsInfoDict; NEWS_XI_DU_SHI_YOU has a name there but no place in this order.
    static const ns::Value order = {
        "NEWS_YAO_WEN",   "NEWS_ZHI_BO",       "NEWS_WAI_HUI",   "NEWS_JIN_YIN", "NEWS_SHANG_PIN",
        "NEWS_GU_SHI",    "NEWS_ZHAI_SHI",     "NEWS_MEI_LIAN_CHU", "NEWS_YANG_HANG", "NEWS_MEI_GUO",
        "NEWS_ZHONG_GUO", "NEWS_OU_ZHOU",      "NEWS_MEI_ZHOU",  "NEWS_YA_ZHOU", "NEWS_SHOU_CANG",
    };
    return order;
}

const ns::Value& AFNewsData::newsKind()
{
    static const ns::Value sections = { "头条", "市场", "策略", "评论", "收藏" };
    return sections;
}

std::optional<std::string> AFNewsData::nameWithNewsColumn(std::string_view column)
{
    const ns::Value* name = ns::find(newsInfoDict(), column);
    return name ? std::optional(name->get<std::string>()) : std::nullopt;
}

// ---- News lists

std::string AFNewsData::newsListUrl(std::string_view column, std::string_view lastId) const
{
    ns::requireMainThread();
    const ns::Configuration& settings = ns::Configuration::shared();
    std::string time = ns::stringForKey(AppSetting::manager()->httpUnixTime(), "time");
    // Only the last six characters of the time go into the signature, while the query carries the
    // whole: "1712345678" signs as "345678". A time of six characters or fewer is used as it is.
    std::string timeKey = time.size() > 6 ? time.substr(time.size() - 6) : time;
    // The signature covers the same column and last id that go into the query, so neither can be
    // changed in a finished URL without signing again. The signing key goes in here but is not
    // itself a query field.
    std::string key = AFUtils::signature({ column, lastId, timeKey, settings.string("news.signingKey") });
    return AFUtils::urlWithQuery(settings.string("news.baseUrl"), "/news/news.aspx",
                                 { { "column", std::string(column) }, { "last_id", std::string(lastId) },
                                   { "time", time }, { "key", key } });
}

ns::Value AFNewsData::newsDataWithNewsColumn(std::string_view column) const
{
    ns::requireMainThread();
    const ns::Value* list = ns::find(m_allNewsDictionary, column);
    // Null means the column was never loaded; a column loaded without news gives an empty array.
    return list ? *list : ns::Value();
}

void AFNewsData::newsDataLoadWithNewsColumn(const std::string& column, int loadType, const std::string& lastId)
{
    ns::requireMainThread();
    // Type 0 is content with whatever is stored, even an empty list. The delegate is then called
    // before this method returns, so a caller must be ready for the callback before it asks.
    if (loadType == 0 && m_allNewsDictionary.contains(column)) {
        newsDataLoadEnd(std::nullopt);
        return;
    }
    std::weak_ptr<AFNewsData> weak = weak_from_this();
    AFNetManager::httpRequestAsync(newsListUrl(column, lastId),
                                   [weak, column, loadType](std::optional<std::string> body, std::optional<ns::Error> error) {
                                       if (auto self = weak.lock())
                                           self->newsReply(column, loadType, body, std::move(error));
                                   });
}

void AFNewsData::newsReply(const std::string& column, int loadType, const std::optional<std::string>& body,
                           std::optional<ns::Error> error)
{
    ns::Value items;
    // A transport error is kept and the body not parsed. A missing body is read as empty text,
    // which is not JSON, and so ends as BadReply.
    if (!error)
        error = newsItems(body.value_or(""), items);
    if (error) {
        newsDataLoadEnd(error);
        return;
    }
    // Type 2 appends the next page; any other type replaces the column. With 20 stored items and a
    // reply of 10, type 2 leaves 30 and type 1 leaves 10.
    if (loadType != 2) {
        m_allNewsDictionary[column] = std::move(items);
    } else if (auto stored = m_allNewsDictionary.find(column); stored != m_allNewsDictionary.end()) {
        // A next page without a first one has nothing to follow: dropped.
        stored->insert(stored->end(), items.begin(), items.end());
    }
    // Also reached when a next page was dropped, so a callback without an error does not prove
    // that the list grew.
    newsDataLoadEnd(std::nullopt);
}

void AFNewsData::newsDataLoadEnd(const std::optional<ns::Error>& error)
{
    // The locked pointer keeps the delegate alive until its callback has returned.
    if (auto delegate = m_newsDelegate.lock())
        delegate->newsDataLoadEnd(error);
}

// ---- Calendar

void AFNewsData::calendarDataLoadWithData(const std::string& date)
{
    ns::requireMainThread();
    std::string url = AFUtils::urlWithQuery(ns::Configuration::shared().string("mobileSite.baseUrl"), "/Calendar.aspx",
                                            { { "date", date } });
    std::weak_ptr<AFNewsData> weak = weak_from_this();
    AFNetManager::httpRequestAsync(url, [weak](std::optional<std::string> body, std::optional<ns::Error> error) {
        if (auto self = weak.lock())
            self->calendarReply(body, std::move(error));
    });
}

void AFNewsData::calendarReply(const std::optional<std::string>& body, std::optional<ns::Error> error)
{
    std::optional<ns::Value> rows;
    // The calendar reply is a bare array, without the "code" and "msg" wrapper of the news, so
    // newsItems cannot be used for it.
    if (!error)
        rows = ns::JsonSerialization::JSONObjectWithData(body.value_or(""));
    if (!error && (!rows || !rows->is_array()))
        error = badReply("calendar reply is not a JSON array");
    // With no error set by now, the rows are known to exist and to be an array; moving the check
    // above below this line would dereference an empty optional. The new rows replace the old ones
    // whole. After a failure the rows kept may belong to another date than the one asked for.
    if (!error)
        m_calendarArray = std::move(*rows);
    calendarDataLoadEnd(error);
}

void AFNewsData::calendarDataLoadEnd(const std::optional<ns::Error>& error)
{
    if (auto delegate = m_calendarDelegate.lock())
        delegate->calendarDataLoadEnd(error);
}
