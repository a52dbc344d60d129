#pragma once
// A stream of bytes read in order: a request's body stream. Subclasses
// provide read(); withData() and withFile() give streams over bytes and
// over a file.

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace net {

class InputStream {
public:
    static std::shared_ptr<InputStream> withData(ns::Data data);
    // A file read from its start; a file that cannot be opened fails the
    // first read (streamError() says why).
    static std::shared_ptr<InputStream> withFile(std::filesystem::path path);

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
