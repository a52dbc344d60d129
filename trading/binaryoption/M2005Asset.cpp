/*
 * Holds the fixed table of game assets and derives from an entry its seed quote and numeric rate.
 */
#include "trading/binaryoption/M2005Asset.h"

#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"

const std::vector<M2005Asset>& M2005Asset::all()
{
    // Entries are filled by position, so their values must follow the member order of the struct.
    // Adding or removing one means changing kCount too, because wrapped() relies on it.
    static const std::vector<M2005Asset> assets = {
        { "现货黄金", "77%", "m2005gold", "WGJS", "XAU", "国际黄金", "现货黄金", 2, "1230.40", "1230.40", "1230.90",
            "1233.12", "1233.85", "1228.80", "1232.10" },
        { "现货白银", "77%", "m2005silver", "WGJS", "XAG", "国际黄金", "现货白银", 2, "17.21", "17.21", "17.26",
            "17.30", "17.35", "17.12", "17.28" },
        { "EUR/USD", "80%", "m2005eurusd", "WH", "EURUSD", "外汇", "欧元美元", 4, "1.2655", "1.2655", "1.2658",
            "1.2637", "1.2671", "1.2620", "1.2640" },
        { "AUD/USD", "78%", "m2005audusd", "WH", "AUDUSD", "外汇", "澳元美元", 4, "0.8752", "0.8752", "0.8755",
            "0.8760", "0.8771", "0.8739", "0.8761" },
        { "USD/JPY", "77%", "m2005usdjpy", "WH", "USDJPY", "外汇", "美元日元", 2, "107.82", "107.82", "107.85",
            "107.60", "107.95", "107.51", "107.58" },
    };
    return assets;
}

// The second modulo handles negative remainders: from 0 a step of -1 gives -1, then 4, while from
// 4 a step of 1 gives 0.
int M2005Asset::wrapped(int i, int step) { return ((i + step) % kCount + kCount) % kCount; }

ns::Value M2005Asset::seedQuote() const
{
    // Decimal is sent as text like the others; the times and Draw are the same for every asset.
    return { { "Buy", buy }, { "Code", code }, { "Decimal", std::to_string(decimals) }, { "Draw", "288" },
        { "End", "06:00" }, { "High", high }, { "Last", last }, { "LastClose", lastClose }, { "Low", low },
        { "Middle", "18:00" }, { "Name", quoteName }, { "Open", open }, { "QuoteTime", "1414050421" }, { "Sell", sell },
        { "Start", "06:00" } };
}

float M2005Asset::rateNumber() const { return ns::floatValue(rate); }
