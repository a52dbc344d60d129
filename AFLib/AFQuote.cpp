/*
 * Keeps each named field as text, with a presence bit and, for the five prices, a parsed number.
 * set and clear change all three together, so they cannot drift apart. fromValue sorts a
 * dictionary's entries into named fields and others, and toValue writes both back under their
 * keys.
 */
#include "AFLib/AFQuote.h"

#include "platform/foundation/Text.h"

namespace {

// Indexed by Field, so the order must match the enum: keyOf, fieldOf and toValue all rely on it.
constexpr std::string_view kKeys[AFQuote::kFieldCount] = {
    "Code", "Name", "Last", "Open", "High", "Low", "LastClose", "QuoteTime", "Decimal", "Draw", "Start", "Middle", "End",
};

}  // namespace

std::string_view AFQuote::keyOf(Field field) { return field < kFieldCount ? kKeys[field] : std::string_view(); }

std::optional<AFQuote::Field> AFQuote::fieldOf(std::string_view key)
{
    for (int i = 0; i < kFieldCount; ++i) {
        if (kKeys[i] == key)
            return Field(i);
    }
    return std::nullopt;
}

// Index into m_prices, or -1 for a field that is kept as text only.
int AFQuote::priceSlot(Field field)
{
    switch (field) {
    case Last: return 0;
    case Open: return 1;
    case High: return 2;
    case Low: return 3;
    case LastClose: return 4;
    default: return -1;
    }
}

double AFQuote::price(Field field) const
{
    int slot = priceSlot(field);
    return slot >= 0 ? m_prices[std::size_t(slot)] : 0.0;
}

void AFQuote::set(Field field, std::string text)
{
    if (field >= kFieldCount)
        return;
    m_texts[field] = std::move(text);
    m_present |= bitOf(field);
    // Parses the stored copy, since `text` has been moved from by now.
    if (int slot = priceSlot(field); slot >= 0)
        m_prices[std::size_t(slot)] = ns::doubleValue(std::string_view(m_texts[field]));
}

// Also empties the text and zeroes the price, so a cleared field compares equal to one that was
// never set.
void AFQuote::clear(Field field)
{
    if (field >= kFieldCount)
        return;
    m_texts[field].clear();
    m_present &= std::uint16_t(~bitOf(field));
    if (int slot = priceSlot(field); slot >= 0)
        m_prices[std::size_t(slot)] = 0;
}

const std::string* AFQuote::other(std::string_view key) const
{
    for (const auto& [name, text] : m_others) {
        if (name == key)
            return &text;
    }
    return nullptr;
}

void AFQuote::setOther(std::string_view key, std::string text)
{
    // Replacing in place keeps one entry per key, at its first position.
    for (auto& [name, value] : m_others) {
        if (name == key) {
            value = std::move(text);
            return;
        }
    }
    m_others.emplace_back(key, std::move(text));
}

void AFQuote::mergePushed(const AFQuote& push)
{
    // Other fields of the push, such as Open or LastClose, are ignored even when present. Going
    // through set refreshes the parsed price along with the text.
    for (Field field : { Last, High, Low, QuoteTime }) {
        if (push.has(field))
            set(field, push.text(field));
    }
}

ns::Value AFQuote::toValue() const
{
    ns::Value dict = ns::Value::object();
    for (int i = 0; i < kFieldCount; ++i) {
        if (has(Field(i)))
            dict[std::string(kKeys[i])] = m_texts[std::size_t(i)];
    }
    for (const auto& [name, text] : m_others)
        dict[name] = text;
    return dict;
}

AFQuote AFQuote::fromValue(const ns::Value& value)
{
    AFQuote quote;
    if (!value.is_object())
        return quote;
    for (const auto& [key, item] : value.items()) {
        std::string text;
        if (item.is_string())
            text = item.get<std::string>();
        else if (item.is_number())
            text = item.dump();
        else
            continue;
        // A named key goes through set, so its price is parsed too.
        if (std::optional<Field> field = fieldOf(key))
            quote.set(*field, std::move(text));
        else
            quote.setOther(key, std::move(text));
    }
    return quote;
}
