/*
 * Holds the CNY amount and the currency code shared by the converter rows, and does the arithmetic
 * between a currency and CNY. Both directions go through rmbAndMoney, so a row that cannot be
 * priced one way cannot be priced the other way either. The state is plain globals without a lock.
 */
#include "community/M1001Data.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/Text.h"

#include <cctype>
#include <cmath>

namespace {

float g_baseCny = M1001Data::kInitialBaseCny;
std::optional<std::string> g_baseCode;

// rmb and money of a row, when both are positive numbers.
std::optional<std::pair<float, float>> rmbAndMoney(const ns::Value& row)
{
    float rmb = ns::floatValue(ns::stringForKey(row, "rmb"));
    float money = ns::floatValue(ns::stringForKey(row, "money"));
    // Written as a negated comparison so that NaN, which fails every comparison, is rejected as
    // well.
    if (!(rmb > 0) || !(money > 0) || !std::isfinite(rmb) || !std::isfinite(money))
        return std::nullopt;
    return std::pair { rmb, money };
}

}  // namespace

float M1001Data::baseCny() { return g_baseCny; }
void M1001Data::setBaseCny(float value) { g_baseCny = value; }
const std::optional<std::string>& M1001Data::baseCode() { return g_baseCode; }
void M1001Data::setBaseCode(std::optional<std::string> code) { g_baseCode = std::move(code); }

void M1001Data::reset()
{
    ns::requireMainThread();
    g_baseCny = kInitialBaseCny;
    g_baseCode.reset();
}

std::optional<float> M1001Data::amountOf(const ns::Value& row, float cny)
{
    auto pair = rmbAndMoney(row);
    if (!pair)
        return std::nullopt;
    // With rmb 700 and money 100, a base of 100 CNY gives 100 * 100 / 700, shown as "14.29".
    return cny * pair->second / pair->first;
}

std::optional<float> M1001Data::cnyOf(const ns::Value& row, float amount)
{
    auto pair = rmbAndMoney(row);
    if (!pair)
        return std::nullopt;
    // The inverse: 14 units at rmb 700 and money 100 are 98 CNY.
    return amount * pair->first / pair->second;
}

std::string M1001Data::amountText(const ns::Value& row)
{
    std::optional<float> amount = amountOf(row, g_baseCny);
    return amount ? ns::format("%.2f", *amount) : "--";
}

std::string M1001Data::flagImageName(const std::string& code)
{
    if (code.size() != 3)
        return "";
    std::string lower;
    // Taken as unsigned char because isalpha and tolower are undefined for negative values.
    for (unsigned char c : code) {
        if (!std::isalpha(c))
            return "";
        lower += static_cast<char>(std::tolower(c));
    }
    return lower + ".png";
}
