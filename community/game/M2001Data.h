#pragma once
// The K-line practice game's model: one random historical series from the
// community service, of which the last 60 bars are revealed one per tick,
// the player's trade markers, and the running return of one all-in
// position (long enters at the bar's Low and is valued at later Highs, short
// the reverse), in 32-bit floats as the scores were always computed.
// Gains compound from trade to trade; the return is measured against the
// starting capital. Main thread only.
//
// A reply without a usable series (refused, unreadable, or fewer than 60
// bars) leaves the model empty; the delegate hears 200 for every answered
// request and -1 for a transport failure, and tells the two apart by
// whether the series holds bars.

#include "AFLib/AFBarColumns.h"
#include "platform/foundation/Value.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

class M2001DataDelegate {
public:
    virtual ~M2001DataDelegate() = default;
    virtual void m2001DataLoadFinashWithStatus(int status) { }
    virtual void m2001Rate(float rate) { }
};

// One revealed bar.
struct M2001Bar {
    float open { 0 };
    float high { 0 };
    float low { 0 };
    float close { 0 };
};

class M2001Data : public std::enable_shared_from_this<M2001Data> {
public:
    static constexpr const char* kSeriesPath = "/society/game_kline/single_random.php";
    static constexpr int kPlayBars = 60;
    static constexpr float kBaseMoney = 100000.0f;
    static constexpr int kStatusAnswered = 200;
    static constexpr int kStatusFailed = -1;
    enum HoldType { None = 0, Long = 1, Short = 2 };

    // What a series reply carries, when it carries a playable series.
    struct Series {
        ns::Value kline;  // the instrument: code, code_name, excode, excode_name, decimal
        std::string klineType;  // "min1" ... "week"
        AFBarColumns bars;  // oldest first, at least kPlayBars
        int decimals { 0 };
    };
    // Reads a series reply: a JSON object whose "Code" is 0 and whose
    // "kline_data" holds at least kPlayBars bars. Anything else is none.
    static std::optional<Series> seriesFromReply(const ns::Value& reply);

    static std::shared_ptr<M2001Data> manager();
    static void resetManager();  // tests

    void initData();
    // Starts a new game: resets everything and asks for a random series.
    void kLineDataLoadWithKindKey();
    // {"kline": the instrument, "kline_type": the period} of the series.
    const ns::Value& getKLineDataInfoDict() const { return m_kLineDataInfoDict; }

    bool canDraw() const { return m_drawCount <= kPlayBars - 1 && m_drawCount < klineArrayCount(); }
    void addDrawLine();
    // type 1 buy or 2 sell marker on the newest bar; the trade itself: see
    // the position arithmetic in the .cpp.
    void addBuySell(int type, bool isClose);
    void rateCountWithBuySell(int type, bool isClose);
    float dateRate() const { return m_rate; }

    void setDelegate(std::weak_ptr<M2001DataDelegate> delegate) { m_delegate = std::move(delegate); }

    // The whole series, and the revealed window of it.
    const AFBarColumns& klineArray() const { return m_klineArray; }
    int klineArrayCount() const { return static_cast<int>(m_klineArray.close.size()); }
    int drawStartCount() const { return m_drawStartCount; }
    int drawCount() const { return m_drawCount; }
    M2001Bar drawBar(int index) const;
    // Markers by index in the window: 1 buy, 2 sell.
    const std::map<int, int>& drawBuySellDict() const { return m_drawBuySellDict; }
    // Drops the series and the window (the screen's reset between games).
    void clearSeries();
    // Changes whenever the series is replaced or dropped, so that views
    // keeping values computed from it know to compute them again.
    unsigned seriesGeneration() const { return m_seriesGeneration; }

    // "%.2f" for an instrument of two price digits.
    const std::string& decimalFormat() const { return m_decimalFormat; }
    std::string formatted(float value) const;

    int holdType() const { return m_holdType; }
    float useMoney() const { return m_useMoney; }
    float holdMoney() const { return m_holdMoney; }
    float holdPrice() const { return m_holdPrice; }

    // Tests and the benchmark: plays a series without the service.
    void loadSeries(Series series);

private:
    void answered(unsigned request, int status, std::optional<Series> series);
    void reportRate();

    int m_drawStartCount { 0 };
    float m_rate { 0 };
    float m_baseMoney { kBaseMoney };
    float m_useMoney { 0 };
    float m_holdPrice { 0 };
    float m_holdMoney { kBaseMoney };
    float m_closePrice { 0 };
    int m_holdType { None };
    std::string m_userId;
    std::string m_token;
    std::weak_ptr<M2001DataDelegate> m_delegate;
    ns::Value m_kLineDataInfoDict = ns::Value::object();
    AFBarColumns m_klineArray;
    int m_drawCount { 0 };
    std::map<int, int> m_drawBuySellDict;
    std::string m_decimalFormat { "%.2f" };
    unsigned m_seriesGeneration { 0 };
    // Only the newest request's reply is taken.
    unsigned m_request { 0 };
};
