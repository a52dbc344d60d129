#pragma once
// Reads the market server's K-line and time-share replies (a JSON array of
// row dictionaries) straight into typed records, in one pass and without a
// document tree, so that the network queue hands the main queue bars and
// points ready to draw. Safe on any thread.
//
// A reply that is not exactly one JSON array (a syntax error, trailing
// bytes, another top-level value, invalid UTF-8) gives nullopt; so does an
// element that is not valid JSON. An element that is not a dictionary gives
// a row with no fields.

#include "AFLib/AFKLineBar.h"
#include "AFLib/AFTimePoint.h"

#include <optional>
#include <string>
#include <vector>

class AFChartReplyParser {
public:
    // The reader needs some spare capacity after the text; it reserves it in
    // `body` (whose text stays as it is), so that a body read again needs no
    // copy.
    static std::optional<std::vector<AFChartRow>> rows(std::string& body);
    static std::optional<AFKLineBars> kLineBars(std::string& body);
    static std::optional<AFTimePoints> timePoints(std::string& body);
};
