/*
 * Works out a quote's price change and percentage, and formats that percentage.
 */
#include "quotes/QuoteChange.h"

#include "platform/foundation/Format.h"

QuoteChange QuoteChange::of(float last, float lastClose)
{
    QuoteChange result;
    // A zero close would divide by zero.
    if (last > 0 && lastClose > 0) {
        result.change = last - lastClose;
        result.rate = result.change / lastClose * 100;
    }
    return result;
}

std::string QuoteChange::rateText() const { return ns::format("%.2f%%", double(rate)); }
