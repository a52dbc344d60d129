#pragma once
// One instrument's quote as the market server sends it, as a row of a quote
// list reply or as a pushed datagram: the texts the screens show, kept as
// the server wrote them ("100.00" stays "100.00"), and the prices as
// numbers, read once when the text is set. A field the source did not carry
// is absent, so that merging a push keeps what the push lacks. Fields this
// record does not name are kept beside it as text.

#include "platform/foundation/Value.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class AFQuote {
public:
    enum Field : std::uint8_t {
        Code,
        Name,
        Last,
        Open,
        High,
        Low,
        LastClose,
        QuoteTime,
        Decimal,
        Draw,
        Start,
        Middle,
        End,
        kFieldCount
    };

    // The server's key of a field ("LastClose"), and back.
    static std::string_view keyOf(Field field);
    static std::optional<Field> fieldOf(std::string_view key);

    bool has(Field field) const { return m_present & bitOf(field); }
    // Empty when absent.
    const std::string& text(Field field) const { return m_texts[field]; }
    // The price fields (Last, Open, High, Low, LastClose) as numbers: 0 when
    // absent or not a number, as the screens have always read them.
    double price(Field field) const;
    void set(Field field, std::string text);
    void clear(Field field);

    const std::string& code() const { return m_texts[Code]; }

    // Keys this record does not name, with their values as text.
    const std::vector<std::pair<std::string, std::string>>& others() const { return m_others; }
    const std::string* other(std::string_view key) const;
    void setOther(std::string_view key, std::string text);

    // What a push moves in a row it matches: "Last", "High", "Low" and
    // "QuoteTime", each only when the push carries it.
    void mergePushed(const AFQuote& push);

    // The record as a dictionary of texts, for callers that read rows by key.
    ns::Value toValue() const;
    // A dictionary as a record: strings and numbers are taken as text, other
    // values (null included) as absent.
    static AFQuote fromValue(const ns::Value& value);

    bool operator==(const AFQuote&) const = default;

private:
    static constexpr std::uint16_t bitOf(Field field) { return std::uint16_t(1u << field); }
    static int priceSlot(Field field);

    std::array<std::string, kFieldCount> m_texts;
    std::array<double, 5> m_prices {};
    std::uint16_t m_present { 0 };
    std::vector<std::pair<std::string, std::string>> m_others;
};
