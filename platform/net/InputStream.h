#pragma once
// A stream of bytes read in order: a request's body stream. Subclasses
// provide read(); withData() gives a stream over bytes.

#include "platform/foundation/Error.h"
#include "platform/foundation/Data.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace net {

class InputStream {
public:
    static std::shared_ptr<InputStream> withData(ns::Data data);

    virtual ~InputStream() = default;

    virtual void open() {}
    virtual void close() {}
    // Up to `maxLength` bytes into `buffer`: the count read, 0 at the end,
    // -1 on an error (then streamError() says which).
    virtual long read(std::uint8_t* buffer, std::size_t maxLength) = 0;
    virtual bool hasBytesAvailable() const = 0;
    virtual std::optional<ns::Error> streamError() const { return std::nullopt; }
};

}  // namespace net
