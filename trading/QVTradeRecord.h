#pragma once
// One record of the trading server's text replies: a line of "|"-separated
// fields read under the keys of its kind, in field order (account, open
// position, pending order, closed trade, product price). Fields beyond the
// kind's keys are ignored; a line with fewer fields than its kind needs is
// no record. Values stay texts as received.
//
// A reply of several records is read line by line, whatever the line break
// (LF, CR, CRLF, NEL and the Unicode line and paragraph separators); lines
// too short for the kind are skipped. The records of one reply share one
// copy of its text and hold only where their fields lie in it, so reading
// costs about what splitting the text does.

#include "platform/foundation/ValueFwd.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QVTradeRecord {
public:
    enum class Kind { Account, Position, Order, ClosedTrade, Price };

    // The keys of a kind in field order; a line needs at least as many fields.
    static std::span<const std::string_view> keys(Kind kind);

    // The record of the first line of the text with enough fields, if any.
    static std::optional<QVTradeRecord> fromLine(Kind kind, std::string_view line);
    // Every line of the reply that makes a record, in reply order.
    static std::vector<QVTradeRecord> listFromReply(Kind kind, std::string_view reply);
    Kind kind() const { return m_kind; }
    // The value under `key`; empty for a key the kind does not have.
    std::string_view value(std::string_view key) const;
    // The record as a dictionary of texts.
    ns::Value dictionary() const;

private:
    static constexpr std::size_t kMaxFields = 16;

    QVTradeRecord(Kind kind, std::shared_ptr<const std::string> text)
        : m_kind(kind)
        , m_text(std::move(text))
    {
    }
    std::string_view field(std::size_t index) const;

    Kind m_kind;
    std::shared_ptr<const std::string> m_text;  // the reply the record was read from
    std::array<std::uint32_t, kMaxFields> m_starts {};
    std::array<std::uint32_t, kMaxFields> m_ends {};
};
