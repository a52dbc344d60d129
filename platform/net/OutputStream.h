#pragma once
// A sink for bytes: where a connection's body goes. toMemory() collects the
// bytes, toFile() writes them to a file; a subclass may take bytes at its
// own pace.
//
// A stream that has no space says so in hasSpaceAvailable() and calls the
// space-available handler, from any thread, once it can take bytes again (or
// has failed), so that a writer waits without polling.

#include "platform/foundation/Error.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace net {

class OutputStream {
public:
    static std::shared_ptr<OutputStream> toMemory();
    static std::shared_ptr<OutputStream> toFile(std::filesystem::path path, bool append);

    virtual ~OutputStream() = default;

    virtual void open() {}
    virtual void close() {}
    virtual bool hasSpaceAvailable() const { return true; }
    // Writes up to `length` bytes: the count taken, or -1 on an error (then
    // streamError() says which).
    virtual long write(const std::uint8_t* bytes, std::size_t length) = 0;
    virtual std::optional<ns::Error> streamError() const { return std::nullopt; }

    // What a memory stream holds; nullopt for other streams.
    virtual std::optional<ns::Data> dataWrittenToMemory() const { return std::nullopt; }
    // The same bytes shared instead of copied (nullptr for other streams): a
    // memory stream keeps its share and copies its bytes only if it is
    // written to again, so a holder that finds itself the only one (its
    // use_count() is 1) may take the bytes over. By default a copy of
    // dataWrittenToMemory().
    virtual std::shared_ptr<ns::Data> sharedDataWrittenToMemory();
    // Where the next byte goes in a file stream; nullopt for other streams.
    virtual std::optional<long long> fileCurrentOffset() const { return std::nullopt; }
    // Drops every byte taken so far, so that writing starts again from the
    // beginning (a memory stream empties, a file stream truncates its file).
    // False when the stream cannot (streamError() may say why).
    virtual bool discardContents() { return false; }

    void setSpaceAvailableHandler(std::function<void()> handler);

protected:
    // Subclasses call this when space frees up or the stream fails.
    void notifySpaceAvailable();

private:
    ns::Guarded<std::function<void()>> m_spaceAvailable;
};

}  // namespace net
