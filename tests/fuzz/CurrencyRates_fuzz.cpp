#include "community/M1001Data.h"
#include "platform/foundation/JsonSerialization.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>

// Any rate reply: every row gives an amount text ("--" or a number) and a
// flag name that is empty or three lower-case letters and ".png".
BRENMOOR_FUZZ_TARGET(CurrencyRates)
{
    auto rows = ns::JsonSerialization::JSONObjectWithData(ns::Data(data, data + size));
    if (!rows || !rows->is_array())
        return 0;
    for (const ns::Value& row : *rows) {
        if (M1001Data::amountText(row).empty())
            std::abort();
        M1001Data::cnyOf(row, 100.0f);
        std::string flag = M1001Data::flagImageName(ns::stringForKey(row, "code"));
        if (!flag.empty() && (flag.size() != 7 || flag.find('/') != std::string::npos))
            std::abort();
    }
    return 0;
}
