/*
 * Cuts text replies into records without copying each field. listFromReply copies the reply once
 * into a shared string, and its records keep that string plus the start and end offsets of their
 * fields. The key tables set both how many fields a line needs and which position value() and
 * dictionary() read for a name. fromLine runs the same scan and keeps the first record.
 */
#include "trading/QVTradeRecord.h"

#include "platform/foundation/Value.h"

#include <array>
#include <climits>
#include <cstdint>

namespace {

constexpr std::array<std::string_view, 8> kAccountKeys { "name", "currentequity", "floatpl", "availablemargin",
    "usedmargin", "frozenmargin", "frozecommission", "riskrate" };
// The order of the names is the order of the fields, so moving one changes what value() returns.
// With 16 names this table fills kMaxFields; a longer one needs that constant raised, or endField
// writes past the offset arrays.
constexpr std::array<std::string_view, 16> kPositionKeys { "id", "tradeid", "ticketid", "ordertype", "opentime", "code",
    "buysell", "units", "limitprice", "sl", "tp", "keepprice", "lastprice", "floatpl", "earnrstcoef", "usedmargin" };
constexpr std::array<std::string_view, 13> kOrderKeys { "id", "tradeid", "ticketid", "ordertype", "opentime", "code",
    "buysell", "units", "limitprice", "sl", "tp", "frozenmargin", "frozencommission" };
constexpr std::array<std::string_view, 13> kClosedTradeKeys { "id", "tradeid", "ticketid", "ordertype", "closetime",
    "code", "buysell", "units", "openprice", "closeprice", "profitloss", "commision", "keepprice" };
constexpr std::array<std::string_view, 8> kPriceKeys { "code", "buy", "sell", "high", "low", "quotetime", "limitpoint",
    "buyselldc" };

}  // namespace

std::span<const std::string_view> QVTradeRecord::keys(Kind kind)
{
    switch (kind) {
    case Kind::Account: return kAccountKeys;
    case Kind::Position: return kPositionKeys;
    case Kind::Order: return kOrderKeys;
    case Kind::ClosedTrade: return kClosedTradeKeys;
    case Kind::Price: return kPriceKeys;
    }
    return {};
}

std::optional<QVTradeRecord> QVTradeRecord::fromLine(Kind kind, std::string_view line)
{
    auto records = listFromReply(kind, line);
    return records.empty() ? std::nullopt : std::optional(std::move(records.front()));
}

// One pass over the bytes: fields end at "|", lines at a line break.
std::vector<QVTradeRecord> QVTradeRecord::listFromReply(Kind kind, std::string_view reply)
{
    std::vector<QVTradeRecord> records;
    // Offsets are stored in 32 bits, so a longer reply yields no records.
    if (reply.empty() || reply.size() > UINT32_MAX)
        return records;
    auto text = std::make_shared<const std::string>(reply);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text->data());
    const std::size_t size = text->size();
    const std::size_t needed = keys(kind).size();
    // One scratch record serves all lines. Offsets left by a short line do no harm, because a line
    // is stored only after overwriting the first `needed` entries.
    QVTradeRecord current(kind, text);
    std::size_t count = 0;
    std::size_t fieldStart = 0;
    auto endField = [&](std::size_t end) {
        if (count < needed) {
            current.m_starts[count] = static_cast<std::uint32_t>(fieldStart);
            current.m_ends[count] = static_cast<std::uint32_t>(end);
        }
        ++count;
    };
    auto endLine = [&](std::size_t end) {
        endField(end);
        // A Price line needs 8 fields: "a|b" counts 2 and is dropped, while a line of 10 is kept
        // without offsets for its last two.
        if (count >= needed)
            records.push_back(current);
        count = 0;
    };
    std::size_t i = 0;
    while (i < size) {
        unsigned char c = bytes[i];
        if (c == '|') {
            endField(i);
            fieldStart = ++i;
            continue;
        }
        if (c != '\n' && c != '\r' && c != 0xC2 && c != 0xE2) {
            ++i;
            continue;
        }
        std::size_t breakLength = 0;
        if (c == '\n')
            breakLength = 1;
        else if (c == '\r')
            breakLength = i + 1 < size && bytes[i + 1] == '\n' ? 2 : 1;
        else if (c == 0xC2 && i + 1 < size && bytes[i + 1] == 0x85)
            breakLength = 2;  // NEL
        else if (c == 0xE2 && i + 2 < size && bytes[i + 1] == 0x80 && (bytes[i + 2] == 0xA8 || bytes[i + 2] == 0xA9))
            breakLength = 3;  // line and paragraph separators
        // Here 0xC2 or 0xE2 began an ordinary character. Stepping one byte is enough, since UTF-8
        // continuation bytes never equal "|" or the first byte of a break.
        if (breakLength == 0) {
            ++i;
            continue;
        }
        endLine(i);
        i += breakLength;
        fieldStart = i;
    }
    // Handles a last line without a break. After a closing break both tests fail, so no empty line
    // is added; after a closing "|" count is above 0, and the empty last field still counts.
    if (fieldStart < size || count > 0)
        endLine(size);
    return records;
}

std::string_view QVTradeRecord::field(std::size_t index) const
{
    // The view points into the shared text and is valid only while some record of that reply
    // lives.
    return std::string_view(*m_text).substr(m_starts[index], m_ends[index] - m_starts[index]);
}

std::string_view QVTradeRecord::value(std::string_view key) const
{
    auto names = keys(m_kind);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == key)
            return field(i);
    return {};
}

ns::Value QVTradeRecord::dictionary() const
{
    ns::Value out = ns::Value::object();
    auto names = keys(m_kind);
    for (std::size_t i = 0; i < names.size(); ++i)
        out[std::string(names[i])] = std::string(field(i));
    return out;
}
