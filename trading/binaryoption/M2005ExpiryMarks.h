#pragma once
// The expiry marks a position may choose: the quarter hours of whole UTC
// hours from the first one after now up to the top of the hour that lies
// more than one and at most two hours ahead (5 to 8 marks). Each mark keeps
// its instant, so a mark after midnight, or in a zone whose offset is not a
// whole hour, is sent as the instant the list showed.

#include <string>
#include <vector>

class M2005ExpiryMarks {
public:
    struct Mark {
        long long epoch { 0 };
        std::string text;  // "HH:mm" in the device's zone
    };
    static constexpr long long kStep = 900;
    // Positions must run longer than this.
    static constexpr long long kMinimumLead = 300;

    // The marks at `now` (epoch seconds), earliest first.
    static std::vector<Mark> marksAt(long long now);
};
