#pragma once
// The five assets of the binary-option game, in banner order: what the
// banner shows, where their quotes come from, what a position sends, and a
// seed quote that stands until the first live one.

#include "platform/foundation/ValueFwd.h"

#include <string>
#include <vector>

struct M2005Asset {
    const char* name;  // the banner's text and a position's code_name
    const char* rate;  // payout rate text, "77%"
    const char* image;  // banner image
    const char* kindKey;  // market code
    const char* code;  // quote code
    const char* exchangeName;  // excode_name of a position
    const char* quoteName;  // the seed quote's Name
    int decimals;
    // Sample prices: Buy, Last, Sell, Open, High, Low, LastClose.
    const char* buy;
    const char* last;
    const char* sell;
    const char* open;
    const char* high;
    const char* low;
    const char* lastClose;

    static constexpr int kCount = 5;
    static const std::vector<M2005Asset>& all();
    // Index `i` moved by `step` around the ring of assets.
    static int wrapped(int i, int step);

    // The seed quote (the shared quote record's 15 keys).
    ns::Value seedQuote() const;
    // The number at the start of the rate text (77 for "77%").
    float rateNumber() const;
};
