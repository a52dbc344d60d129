#include "tests/fuzz/FuzzSupport.h"
#include "trading/QVTradeRecord.h"

#include "platform/foundation/Text.h"

#include <cstdlib>
#include <string>

// Whatever the trading server answers, every kind of record list is read
// without a crash, each record has exactly its kind's fields, none of them
// holds a line break or a "|", and records of text serialise.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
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
        }
    }
    return 0;
}
