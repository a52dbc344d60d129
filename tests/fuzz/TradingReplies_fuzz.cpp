#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"
#include "trading/QVTradeDecimal.h"
#include "trading/QVTradeRecord.h"

#include "platform/foundation/Text.h"

#include <cstdlib>
#include <string>

// Whatever the trading server answers, every kind of record list is read
// without a crash, each record has exactly its kind's fields, none of them
// holds a line break or a "|", and records of text serialise. The prices
// read as decimals (as the order ticket reads them) give a band whose
// edges read back as the same numbers; an edge past the reader's 19 whole
// digits (absurd server values) is refused when read back, never misread,
// and the ticket then takes no order.
namespace {

void mustReadBack(const QVTradeDecimal& number)
{
    std::string text = number.stringValue();
    auto again = QVTradeDecimal::fromText(text);
    if (again) {
        if (*again != number)
            std::abort();
        return;
    }
    std::size_t whole = text.find('.');
    if (whole == std::string::npos)
        whole = text.size();
    if (text.starts_with('-'))
        --whole;
    if (whole <= 19)
        std::abort();
}

void checkBand(const QVTradeRecord& price)
{
    auto buy = QVTradeDecimal::fromText(price.value("buy"));
    auto sell = QVTradeDecimal::fromText(price.value("sell"));
    QVTradeDecimal limitpoint = QVTradeDecimal::valueOf(price.value("limitpoint"));
    QVTradeDecimal spread = QVTradeDecimal::valueOf(price.value("buyselldc"));
    if (buy) {
        mustReadBack(*buy + limitpoint);
        mustReadBack(*buy - limitpoint - spread);
    }
    if (sell)
        mustReadBack(*sell - limitpoint + spread);
}

}  // namespace

BRENMOOR_FUZZ_TARGET(TradingReplies)
{
    std::string reply(reinterpret_cast<const char*>(data), size);
    bool text = ns::isValidUtf8(reply);
    for (auto kind : { QVTradeRecord::Kind::Account, QVTradeRecord::Kind::Position, QVTradeRecord::Kind::Order,
             QVTradeRecord::Kind::ClosedTrade, QVTradeRecord::Kind::Price }) {
        for (const QVTradeRecord& record : QVTradeRecord::listFromReply(kind, reply)) {
            ns::Value dictionary = record.dictionary();
            if (dictionary.size() != QVTradeRecord::keys(kind).size())
                std::abort();
            for (auto key : QVTradeRecord::keys(kind)) {
                std::string_view value = record.value(key);
                if (value.find_first_of("|\r\n") != std::string_view::npos)
                    std::abort();
            }
            if (text)
                fuzzsupport::mustSerialise(dictionary);
            if (kind == QVTradeRecord::Kind::Price)
                checkBand(record);
        }
    }
    return 0;
}
