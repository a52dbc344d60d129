/*
 * Calculates with decimal numbers held as a 128-bit integer and a scale, "0.85" being 85 with
 * scale 2. fromText parses and limits the digits, align brings two numbers to one scale before
 * they are added, subtracted or compared, and stringValue writes the shortest plain text. Equality
 * therefore ignores trailing zeros: "1.5" and "1.50" both align to 150.
 */
#include "trading/QVTradeDecimal.h"

#include <algorithm>

namespace {

// Up to 19 digits before the point and 18 after: a number is below 10^37
// in units of its finest scale, and sums of a few stay within 128 bits.
constexpr int kMaxWholeDigits = 19;
constexpr int kMaxFractionDigits = 18;

// The exponent is the gap between two scales, 0 to 18; 0 gives 1 and leaves the finer number
// unchanged.
__int128 powerOfTen(int exponent)
{
    __int128 value = 1;
    for (int i = 0; i < exponent; ++i)
        value *= 10;
    return value;
}

}  // namespace

std::optional<QVTradeDecimal> QVTradeDecimal::fromText(std::string_view text)
{
    bool negative = false;
    // Takes one sign at most; a second one fails the digit check below.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    __int128 units = 0;
    int scale = 0;
    int digits = 0;
    int wholeDigits = 0;
    bool point = false;
    for (char c : text) {
        if (c == '.') {
            if (point)
                return std::nullopt;
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            return std::nullopt;
        ++digits;
        // Raises only the counter for the current side of the point. Leading zeros count too, so
        // twenty zeros are refused.
        if (point ? ++scale > kMaxFractionDigits : ++wholeDigits > kMaxWholeDigits)
            return std::nullopt;
        units = units * 10 + (c - '0');
    }
    // Catches "", "-" and ".", which pass the loop without a digit.
    if (digits == 0)
        return std::nullopt;
    return QVTradeDecimal(negative ? -units : units, scale);
}

QVTradeDecimal QVTradeDecimal::valueOf(std::string_view text) { return fromText(text).value_or(QVTradeDecimal()); }

void QVTradeDecimal::align(QVTradeDecimal& a, QVTradeDecimal& b)
{
    int scale = std::max(a.m_scale, b.m_scale);
    // For 5761 and 0.5 the scale becomes 1 and the units 57610 and 5.
    a.m_units *= powerOfTen(scale - a.m_scale);
    b.m_units *= powerOfTen(scale - b.m_scale);
    a.m_scale = b.m_scale = scale;
}

QVTradeDecimal QVTradeDecimal::operator+(const QVTradeDecimal& other) const
{
    // Works on copies, since align rewrites both operands.
    QVTradeDecimal a = *this, b = other;
    align(a, b);
    return QVTradeDecimal(a.m_units + b.m_units, a.m_scale);
}

QVTradeDecimal QVTradeDecimal::operator-(const QVTradeDecimal& other) const
{
    QVTradeDecimal a = *this, b = other;
    align(a, b);
    return QVTradeDecimal(a.m_units - b.m_units, a.m_scale);
}

std::strong_ordering QVTradeDecimal::operator<=>(const QVTradeDecimal& other) const
{
    QVTradeDecimal a = *this, b = other;
    align(a, b);
    return a.m_units < b.m_units ? std::strong_ordering::less
        : a.m_units > b.m_units  ? std::strong_ordering::greater
                                 : std::strong_ordering::equal;
}

std::string QVTradeDecimal::stringValue() const
{
    __int128 magnitude = m_units < 0 ? -m_units : m_units;
    std::string digits;
    // Runs at least once, so zero yields "0".
    do {
        digits.insert(digits.begin(), char('0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    if (m_scale > 0) {
        // Pads so that a digit stands before the point: 5 with scale 3 becomes "0005", then
        // "0.005".
        if (int(digits.size()) <= m_scale)
            digits.insert(0, std::size_t(m_scale - int(digits.size()) + 1), '0');
        digits.insert(digits.size() - std::size_t(m_scale), ".");
        // Stops at the point at the latest, so "100.00" becomes "100." and then "100", keeping its
        // whole zeros.
        while (digits.back() == '0')
            digits.pop_back();
        if (digits.back() == '.')
            digits.pop_back();
    }
    return m_units < 0 ? "-" + digits : digits;
}
