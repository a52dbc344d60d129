// The quote reader on pushed datagrams and quote list replies (first byte:
// which), then what the app does with the records: merge a push into the
// cached lists and show the rows as dictionaries.
#include "AFLib/AFMarketNetData.h"
#include "AFLib/AFQuoteList.h"
#include "AFLib/AFQuoteParser.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::string_view payload(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        if (std::optional<AFQuote> quote = AFQuoteParser::parseQuote(payload)) {
            fuzzsupport::mustSerialise(quote->toValue());
            AFMarketNetData::manager()->listDataRefershWithQuotes({ &*quote, 1 });
        }
    } else if (std::optional<std::vector<AFQuote>> rows = AFQuoteParser::parseQuoteList(payload)) {
        AFQuoteList list;
        list.assign(*rows);
        for (const AFQuote& row : *rows)
            list.mergePushed(row);
        fuzzsupport::mustSerialise(list.value());
    }
    return 0;
}
