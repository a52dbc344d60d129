#pragma once
// One row of the watch-list reply the price-warning checker evaluates, as the
// quote server writes it: every field is text ({"Code", "Last", "LastClose",
// "Name", "Decimal", "QuoteTime", ...}).

#include "platform/foundation/Value.h"

#include <optional>
#include <string>

struct PriceWarningRow {
    std::string code;
    std::string lastText;  // as written, for the fired message
    float last { 0 };
    float lastClose { 0 };  // 0 when missing or no number: no change rate then
    std::string name;
    int decimal { 0 };  // digits of the change rate, 0 to 10
    std::string quoteTime;

    // Nothing for a row that is no object, has no code, or whose `Last` is
    // not a positive number: a row without a price ("", "--", "0") is no
    // price of 0 that every fall warning would meet.
    static std::optional<PriceWarningRow> read(const ns::Value& row);
};
