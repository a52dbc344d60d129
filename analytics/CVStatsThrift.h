#pragma once
// Builds the log entry of each upload and reads the collector's replies.
// The imprint the collector hands out is kept only while its checksum holds.

#include <memory>
#include <string>

class CVTImprint;

class CVStatsThrift {
public:
    // Lower-case MD5 over every property (name, value, time stamp, guid, in
    // case-insensitive name order) and then the version.
    static std::string generateImprintChecksum(const CVTImprint& imprint);
    // False for no imprint or no property map; else whether the checksum holds.
    static bool validateImprintChecksum(const std::shared_ptr<CVTImprint>& imprint);
};
