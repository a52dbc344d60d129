#pragma once
// What an AsyncSocket tells its owner. Every callback runs on the socket's
// delegate queue, in the order the socket produced them; each is optional.

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Data.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class AsyncSocket;

class AsyncSocketDelegate {
public:
    virtual ~AsyncSocketDelegate() = default;

    // The socket queue for a connection a listener accepted; nullptr makes a
    // new one.
    virtual gcd::QueuePtr newSocketQueueForConnectionFromAddress(const ns::Data& address, AsyncSocket& sock)
    {
        return nullptr;
    }
    virtual void socketDidAcceptNewSocket(AsyncSocket& sock, std::shared_ptr<AsyncSocket> newSocket) {}
    virtual void socketDidConnectToHost(AsyncSocket& sock, const std::string& host, std::uint16_t port) {}
    // Sent once per connection or listener; no error for a plain disconnect.
    virtual void socketDidDisconnect(AsyncSocket& sock, const std::optional<ns::Error>& error) {}

    virtual void socketDidReadData(AsyncSocket& sock, const ns::Data& data, long tag) {}
    virtual void socketDidReadPartialDataOfLength(AsyncSocket& sock, std::size_t length, long tag) {}
    // Seconds to extend the read by; 0 or less lets it time out.
    virtual double socketShouldTimeoutReadWithTag(AsyncSocket& sock, long tag, double elapsed, std::size_t bytesDone)
    {
        return 0;
    }
    virtual void socketDidWriteDataWithTag(AsyncSocket& sock, long tag) {}
    virtual void socketDidWritePartialDataOfLength(AsyncSocket& sock, std::size_t length, long tag) {}
    virtual double socketShouldTimeoutWriteWithTag(AsyncSocket& sock, long tag, double elapsed, std::size_t bytesDone)
    {
        return 0;
    }
    // The peer closed its side while ours stays writable (half-close allowed).
    virtual void socketDidCloseReadStream(AsyncSocket& sock) {}
    virtual void socketDidSecure(AsyncSocket& sock) {}
};
