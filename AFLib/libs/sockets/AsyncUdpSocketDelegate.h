#pragma once
// What an AsyncUdpSocket tells its owner. Every callback runs on the
// socket's delegate queue, in the order the socket produced them; each is
// optional and does nothing unless overridden.

#include "platform/foundation/Error.h"
#include "platform/foundation/Data.h"

#include <any>
#include <optional>

class AsyncUdpSocket;

class AsyncUdpSocketDelegate {
public:
    virtual ~AsyncUdpSocketDelegate() = default;

    // A connect request succeeded; `address` is the peer's socket address.
    virtual void udpSocketDidConnectToAddress(AsyncUdpSocket& sock, const ns::Data& address) {}
    virtual void udpSocketDidNotConnect(AsyncUdpSocket& sock, const ns::Error& error) {}
    // A datagram was written, or the send filter dropped it.
    virtual void udpSocketDidSendDataWithTag(AsyncUdpSocket& sock, long tag) {}
    virtual void udpSocketDidNotSendDataWithTagDueToError(AsyncUdpSocket& sock, long tag, const ns::Error& error) {}
    // A datagram was accepted; `filterContext` is what the receive filter
    // stored, empty without a filter.
    virtual void udpSocketDidReceiveDataFromAddressWithFilterContext(AsyncUdpSocket& sock, const ns::Data& data,
                                                                     const ns::Data& address,
                                                                     const std::any& filterContext) {}
    // Sockets that existed were closed; no error for an ordinary close.
    virtual void udpSocketDidClose(AsyncUdpSocket& sock, const std::optional<ns::Error>& error) {}
};
