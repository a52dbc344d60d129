#pragma once
// What the one-pass readers of the market server's replies (quote lists,
// chart rows) share: their parser, the text of a value, and skipping a value
// they do not keep while still checking it, so that a broken value fails the
// reply wherever it stands, as it fails for the platform reader.

#include <simdjson.h>

#include <string_view>

class AFOnDemandJson {
public:
    // This thread's parser, which keeps its buffers between replies.
    static simdjson::ondemand::parser& threadParser();
    // The JSON text of a value, consuming it; false when it is malformed.
    static bool rawJson(simdjson::ondemand::value value, std::string_view& raw);
    // Consumes a value the records do not keep; false when it is not JSON.
    static bool skipValue(simdjson::ondemand::value value);
};
