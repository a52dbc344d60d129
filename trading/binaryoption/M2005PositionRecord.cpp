#include "trading/binaryoption/M2005PositionRecord.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"

#include <cmath>

namespace M2005PositionRecord {

namespace {
constexpr double kLastSecond = 253402300799.0;  // 9999-12-31 23:59:59 UTC
}

std::string text(const ns::Value& record, const char* key)
{
    const ns::Value* value = ns::find(record, key);
    return value && (value->is_string() || value->is_number()) ? ns::description(*value) : std::string();
}

std::string time(const ns::Value& record, const char* key)
{
    std::string seconds = text(record, key);
    double epoch = ns::doubleValue(seconds);
    // Years 1970 to 9999 only: a time no calendar formats shows as nothing.
    if (seconds.empty() || !std::isfinite(epoch) || epoch < 0 || epoch > kLastSecond)
        return {};
    return ns::DateFormatter("yyyy/MM/dd HH:mm").stringFromDate(ns::Date(epoch));
}

int direction(const ns::Value& record) { return ns::intValue(text(record, "direction")); }

bool isWon(int direction, const std::string& expiryPrice, const std::string& price)
{
    // Prices of at most 15 significant digits compare as doubles exactly as
    // they do as decimals.
    double expiry = ns::doubleValue(expiryPrice);
    double entry = ns::doubleValue(price);
    return direction == 0 ? !(expiry < entry) : !(expiry > entry);
}

const char* directionImage(int direction) { return direction == 0 ? "m2005positionUp" : "m2005positionDown"; }

}  // namespace M2005PositionRecord
