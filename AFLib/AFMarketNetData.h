#pragma once
// The market quote service: the quote list of one exchange, the quotes of
// the watch list, and an instrument's time-share and K-line series, all
// signed requests to the market data server. It keeps the last quote list
// and watch list, merges pushed quotes into them, and tells the screens
// through their delegates when a load has ended.
//
// Every load ends with its delegate's callback, with the old or an empty
// result when the reply is unusable. When a newer load of the same kind has
// started, the older reply is dropped, so a screen never sees the data of an
// instrument or exchange it has left. Delegates are held weakly. Main thread
// only; the blocking time-share and K-line fetches run on a global queue,
// and the quote list replies are read into rows there too.

#include "AFLib/AFMarketDetaileDataDelegate.h"
#include "AFLib/AFMarketListDataDelegate.h"
#include "AFLib/AFMarketSelfCodeDataDelegate.h"
#include "AFLib/AFTimePoint.h"
#include "AFLib/AFQuoteList.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class AFMarketNetData : public std::enable_shared_from_this<AFMarketNetData> {
public:
    // The exchange code of the watch list; the server is asked with "custom".
    static constexpr const char* kCustomExcode = "CUSTOM";
    // The exchange whose K-lines start with 20 copies of their first bar.
    static constexpr const char* kPaddedKLineExcode = "QILUCE";
    static constexpr int kKLinePadding = 20;
    // The list request's time-out where the settings name none
    // ("market.listTimeout").
    static constexpr double kListTimeout = 60;

    static std::shared_ptr<AFMarketNetData> manager();
    static void resetManager();  // tests

    // ---- Exchanges

    // Exchange code -> display name, 29 entries with the watch list.
    static const ns::Value& marketExcodeDict();
    static std::optional<std::string> nameWithExcode(std::string_view excode);

    // ---- Cached quotes

    // Rows of the last exchange list; not loaded before the first reply.
    const AFQuoteList& listQuotes() const { return m_listQuotes; }
    // Rows of the watch list in server order; not loaded before the first load.
    const AFQuoteList& customQuotes() const { return m_customQuotes; }
    // The same rows as dictionaries of texts; null before the first reply.
    const ns::Value& listData() const { return m_listQuotes.value(); }
    const ns::Value& marketCustomCodeData() const { return m_customQuotes.value(); }
    // The watch-list codes joined by "|", as the quote feed subscribes them.
    const std::string& marketCustomCode() const { return m_marketSelfCode; }
    std::optional<std::string> marketCustomExcodeWithCode(std::string_view code) const;
    void listDataDestroy();
    // Whether the newest exchange list load got no usable rows (no answer,
    // an error status or a body that is no list).
    bool listLoadFailed() const { return m_listLoadFailed; }
    // The last watch-list load got no list (no reply, or not one).
    bool customLoadFailed() const { return m_customLoadFailed; }
    void customDataDestroy();

    // ---- Delegates

    std::shared_ptr<AFMarketListDataDelegate> listDataDelegate() const { return m_listDataDelegate.lock(); }
    void setListDataDelegate(std::weak_ptr<AFMarketListDataDelegate> d) { m_listDataDelegate = std::move(d); }
    std::shared_ptr<AFMarketSelfCodeDataDelegate> selfDataDelegate() const { return m_selfDataDelegate.lock(); }
    void setSelfDataDelegate(std::weak_ptr<AFMarketSelfCodeDataDelegate> d) { m_selfDataDelegate = std::move(d); }
    std::shared_ptr<AFMarketDetaileDataDelegate> detaileDataDelegate() const { return m_detaileDataDelegate.lock(); }
    void setDetaileDataDelegate(std::weak_ptr<AFMarketDetaileDataDelegate> d)
    {
        m_detaileDataDelegate = std::move(d);
    }

    // ---- Signed URLs (each takes a fresh time pair and keeps it)

    std::string marketListUrlWithExcode(std::string_view excode);
    std::string timeDataUrlWithExcode(std::string_view excode, std::string_view code);
    std::string klineDataUrlWithExcode(std::string_view excode, std::string_view code, std::string_view type);
    const std::string& httpUnixTime() const { return m_httpUnixTime; }
    const std::string& httpUnixTimeKey() const { return m_httpUnixTimeKey; }

    // ---- Loads

    // "CUSTOM" loads the watch list, any other code its exchange list.
    void listDataLoadWithExcode(const std::string& excode);
    // Ends with marketListDataLoadEnd; a failed or unusable reply keeps the
    // previous rows.
    void marketDataLoadWithExcode(const std::string& excode);
    // Ends with marketSelfCodeDataLoadEnd, to the list delegate and then the
    // watch-list delegate; at once, with no request, for an empty watch list.
    void marketSelfCodeDataLoad();
    // Ends with marketTimeDataLoadEnd; a usable reply replaces the series of
    // the chart model (AFMarketData). The reply is read into points on the
    // global queue.
    void timeDataLoadWithExcode(const std::string& excode, const std::string& code);
    // Ends with marketKLineBarsLoadEnd, the period and the bars, read from the reply on
    // the global queue. `klineType` is one of
    // "min1", "min5", "min15", "min30", "min60", "hr2", "hr4", "day", "week".
    void kLineDataLoadWithExcode(const std::string& excode, const std::string& code, const std::string& klineType);

    // ---- Watch list and pushed quotes

    // Whether the loaded watch list no longer holds the codes of the local
    // database; rows whose code left the database are removed. Codes added
    // there show up at the next load.
    bool marketSelfCodeIsChange();
    // Sets "Last", "High", "Low" and "QuoteTime" of the row with the quote's
    // "Code" in both cached lists; a field the quote lacks keeps its value.
    void listDataRefershWithQuotes(std::span<const AFQuote> quotes);
    void listDataRefershWithUdpData(const ns::Value& quote);

private:
    // Counts the loads of each kind; a reply is used only while its load is
    // the newest of its kind.
    enum Kind { kList, kCustom, kTime, kKLine, kKindCount };

    std::string signedUrl(std::string_view path, std::vector<std::pair<std::string, std::string>> fields,
                          std::string_view subject);
    void listReply(std::uint64_t load, bool answered, std::optional<std::vector<AFQuote>> rows);
    void customReply(std::uint64_t load, std::optional<std::vector<AFQuote>> rows);
    void timeReply(std::uint64_t load, std::optional<AFTimePoints> points);
    void kLineReply(std::uint64_t load, const std::string& klineType, std::optional<AFKLineBars> bars);
    void sendSelfCodeDataLoadEnd();
    bool isNewest(Kind kind, std::uint64_t load) const;

    AFQuoteList m_listQuotes;
    bool m_listLoadFailed { false };
    bool m_customLoadFailed { false };
    AFQuoteList m_customQuotes;
    std::string m_marketSelfCode;
    ns::Value m_customCodeExcodeDict = ns::Value::object();
    std::string m_httpUnixTime;
    std::string m_httpUnixTimeKey;
    std::uint64_t m_loads[kKindCount] {};
    std::weak_ptr<AFMarketListDataDelegate> m_listDataDelegate;
    std::weak_ptr<AFMarketSelfCodeDataDelegate> m_selfDataDelegate;
    std::weak_ptr<AFMarketDetaileDataDelegate> m_detaileDataDelegate;
};
