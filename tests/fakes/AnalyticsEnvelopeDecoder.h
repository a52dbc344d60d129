#pragma once
// The analytics collector's reading of an upload body, done as strictly as
// the collector does it and with its own digests: the envelope struct, its
// checksum over signature, serial, time stamp, length and guid, the time
// stamp hidden in the guid, the zlib stream of the entity and its
// uncompressed length, and finally the log entry itself.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class CVEnvelope;
class CVTUALogEntry;

namespace fakes {

class AnalyticsEnvelopeDecoder {
public:
    struct Upload {
        std::shared_ptr<CVEnvelope> envelope;
        std::shared_ptr<CVTUALogEntry> entry;
    };
    // The upload, or nullopt and the reason in `error`. `expectedKey`, when
    // not empty, must be the envelope's address.
    static std::optional<Upload> decode(std::string_view body, std::string_view expectedKey = {},
                                        std::string* error = nullptr);

    // Largest uncompressed entry the collector accepts.
    static constexpr std::size_t kMaxEntryLength = 4194304;
};

}  // namespace fakes
