#pragma once
// Reads the market server's quotes straight into AFQuote records, in one
// pass and without a dictionary in between: a pushed datagram (one JSON
// object) or a quote list reply (a JSON array of row objects). Strings and
// numbers become texts (a number keeps its digits as written); null, true,
// false, objects and arrays leave the field absent. Input that is not UTF-8
// JSON of the right shape, is malformed where it is read, or has anything
// after it is refused as a whole. Safe on any thread (each thread keeps its
// own parser).

#include "AFLib/AFQuote.h"

#include <optional>
#include <string_view>
#include <vector>

class AFQuoteParser {
public:
    static std::optional<AFQuote> parseQuote(std::string_view json);
    // Array elements that are not objects are skipped.
    static std::optional<std::vector<AFQuote>> parseQuoteList(std::string_view json);
};
