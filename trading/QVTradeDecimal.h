#pragma once
// A price or level as an exact decimal number, so that a band edge or a
// stop bound computed from the server's texts compares with what the user
// typed without binary rounding: "5761" - "5" is "5756", "0.85" + "0.01"
// is "0.86".
//
// Read from texts of an optional sign, digits and at most one "." ("5.",
// ".5" included), at most 19 digits before the point and 18 after;
// anything else is no number.

#include <compare>
#include <optional>
#include <string>
#include <string_view>

class QVTradeDecimal {
public:
    QVTradeDecimal() = default;

    // nullopt for a text that is no number (an empty one included).
    static std::optional<QVTradeDecimal> fromText(std::string_view text);
    // The text's number, 0 for one that is no number.
    static QVTradeDecimal valueOf(std::string_view text);

    QVTradeDecimal operator+(const QVTradeDecimal& other) const;
    QVTradeDecimal operator-(const QVTradeDecimal& other) const;
    std::strong_ordering operator<=>(const QVTradeDecimal& other) const;
    bool operator==(const QVTradeDecimal& other) const { return (*this <=> other) == 0; }
    bool isZero() const { return m_units == 0; }

    // The plain text: no exponent, no trailing zeros after the point ("5756", "-0.5", "0").
    std::string stringValue() const;

private:
    QVTradeDecimal(__int128 units, int scale)
        : m_units(units)
        , m_scale(scale)
    {
    }
    // Both numbers in units of the finer scale.
    static void align(QVTradeDecimal& a, QVTradeDecimal& b);

    __int128 m_units { 0 };  // the number times 10^m_scale
    int m_scale { 0 };
};
