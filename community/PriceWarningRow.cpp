/*
 * Turns a loosely typed quote row into checked numbers, or into nothing when no usable price can
 * be read from it.
 */
#include "community/PriceWarningRow.h"

#include "platform/foundation/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// The whole text as a number (spaces around it allowed), else nothing.
std::optional<float> quotedNumber(const std::string& field)
{
    const std::string text = ns::trimWhitespace(field);
    double number = 0;
    const char* end = text.data() + text.size();
    // from_chars skips no leading spaces, hence the trim, and it stops at the first foreign
    // character. "12.5%" therefore ends before `end` and is refused rather than read as 12.5.
    auto [stop, error] = std::from_chars(text.data(), end, number);
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return static_cast<float>(number);
}

}  // namespace

std::optional<PriceWarningRow> PriceWarningRow::read(const ns::Value& row)
{
    if (!row.is_object())
        return std::nullopt;
    PriceWarningRow quote;
    quote.code = ns::stringForKey(row, "Code");
    quote.lastText = ns::stringForKey(row, "Last");
    std::optional<float> last = quotedNumber(quote.lastText);
    // from_chars also accepts "nan" and "inf". Writing the test as !(x > 0) refuses NaN, which x
    // <= 0 would let through.
    if (quote.code.empty() || !last || !(*last > 0) || std::isinf(*last))
        return std::nullopt;
    quote.last = *last;
    quote.lastClose = quotedNumber(ns::stringForKey(row, "LastClose")).value_or(0.0f);
    if (!std::isfinite(quote.lastClose))
        quote.lastClose = 0;
    quote.name = ns::stringForKey(row, "Name");
    quote.decimal = std::clamp(ns::intValue(ns::stringForKey(row, "Decimal")), 0, 10);
    quote.quoteTime = ns::stringForKey(row, "QuoteTime");
    return quote;
}
