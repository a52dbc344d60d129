// The quote reader on pushed datagrams and quote list replies (first byte:
// which), then what the app does with the records: merge a push into the
// cached lists and show the rows as dictionaries. The reader accepts exactly
// what the platform JSON reader accepts, and keeps the strings and numbers
// it reads.
#include "AFLib/AFMarketNetData.h"
#include "AFLib/AFQuoteList.h"
#include "AFLib/AFQuoteParser.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/Text.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

const std::string* textOf(const AFQuote& quote, const std::string& key)
{
    if (std::optional<AFQuote::Field> field = AFQuote::fieldOf(key))
        return quote.has(*field) ? &quote.text(*field) : nullptr;
    return quote.other(key);
}

// Each string or number member of the platform's row, as the record keeps it.
void mustMatch(const AFQuote& quote, const ns::Value& row)
{
    for (const auto& [key, value] : row.items()) {
        if (!value.is_string() && !value.is_number())
            continue;
        const std::string* text = textOf(quote, key);
        if (!text)
            std::abort();
        if (value.is_string() ? *text != value.get<std::string>() : ns::doubleValue(*text) != value.get<double>())
            std::abort();
    }
}

}  // namespace

BRENMOOR_FUZZ_TARGET(AFQuoteParser)
{
    if (size == 0)
        return 0;
    std::string_view payload(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::optional<ns::Value> dom = ns::JsonSerialization::JSONObjectWithData(payload);
    if (data[0] % 2 == 0) {
        std::optional<AFQuote> quote = AFQuoteParser::parseQuote(payload);
        if (quote.has_value() != (dom && dom->is_object()))
            std::abort();
        if (quote) {
            mustMatch(*quote, *dom);
            fuzzsupport::mustSerialise(quote->toValue());
            AFMarketNetData::manager()->listDataRefershWithQuotes({ &*quote, 1 });
        }
        return 0;
    }
    std::optional<std::vector<AFQuote>> rows = AFQuoteParser::parseQuoteList(payload);
    if (rows.has_value() != (dom && dom->is_array()))
        std::abort();
    if (!rows)
        return 0;
    std::size_t next = 0;
    for (const ns::Value& element : *dom) {
        if (!element.is_object())
            continue;  // not a row: skipped
        if (next >= rows->size())
            std::abort();
        mustMatch((*rows)[next++], element);
    }
    if (next != rows->size())
        std::abort();
    AFQuoteList list;
    list.assign(*rows);
    for (const AFQuote& row : *rows)
        list.mergePushed(row);
    fuzzsupport::mustSerialise(list.value());
    return 0;
}
