#include "community/PriceWarningRow.h"
#include "platform/foundation/JsonSerialization.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cmath>
#include <cstdlib>

// Any watch-list reply: a row the checker evaluates has a code and a positive,
// finite price, a previous close that is a finite number, and the change
// rate's digits within 0 to 10.
BRENMOOR_FUZZ_TARGET(PriceWarningRow)
{
    auto rows = ns::JsonSerialization::JSONObjectWithData(ns::Data(data, data + size));
    if (!rows || !rows->is_array())
        return 0;
    for (const ns::Value& row : *rows) {
        std::optional<PriceWarningRow> quote = PriceWarningRow::read(row);
        if (!quote)
            continue;
        if (quote->code.empty() || !(quote->last > 0) || !std::isfinite(quote->last) || !std::isfinite(quote->lastClose)
            || quote->decimal < 0 || quote->decimal > 10)
            std::abort();
    }
    return 0;
}
