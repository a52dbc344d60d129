#pragma once
// The instrument screens (the quote detail screen, the binary-option game),
// told on the main thread when a time-share or K-line load has ended. Only
// the reply to the newest request of each kind arrives.

#include "AFLib/AFKLineBar.h"
#include "platform/foundation/Value.h"

#include <string>

class AFMarketDetaileDataDelegate {
public:
    virtual ~AFMarketDetaileDataDelegate() = default;

    // After every time-share load; the series is in AFMarketData, unchanged
    // when the reply was unusable.
    virtual void marketTimeDataLoadEnd() {}
    // After every K-line load with the period asked for and the bars, oldest
    // first; empty when the reply was unusable. Unless overridden, hands the
    // bars on as dictionaries.
    virtual void marketKLineBarsLoadEnd(const std::string& kLineType, AFKLineBars& bars)
    {
        ns::Value values = AFKLineBarList::toValue(bars);
        marketKLineDataLoadEnd(values);
    }
    virtual void marketKLineDataLoadEnd(ns::Value& bars) {}
};
