#pragma once
// A stream of bytes read in order: a request's body stream. Subclasses
// provide read(); withData() and withFile() give streams over bytes and
// over a file.

#include "platform/foundation/Error.h"
#include "platform/foundation/Data.h"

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
    // A paced stream (a throttled upload) has its next bytes from this
    // monotonic time of the installed Clock on; the connection pauses its
    // transfer until then instead of waiting on the network thread. A time
    // already past (0 by default): now.
    virtual double nextReadTime() const { return 0; }
};

}  // namespace net
