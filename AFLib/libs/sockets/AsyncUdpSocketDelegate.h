#pragma once
// What an AsyncUdpSocket tells its owner. Every callback runs on the
// socket's delegate queue, in the order the socket produced them; each is
// optional and does nothing unless overridden.

#include "platform/foundation/Error.h"
#include "platform/foundation/Data.h"

#include <any>
#include <optional>
#include <span>

class AsyncUdpSocket;

// One accepted datagram, as the receive callbacks hand it over.
struct AsyncUdpDatagram {
    ns::Data data;
    ns::Data address;
    std::any filterContext;
};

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
    // The datagrams one read pass accepted, in order, in one delegate-queue
    // task. By default each goes to the callback above; an owner that can
    // take them together (one screen update per batch) overrides this. The
    // batch is the delegate's: it may move what it keeps out of it.
    virtual void udpSocketDidReceiveDatagrams(AsyncUdpSocket& sock, std::span<AsyncUdpDatagram> datagrams)
    {
        for (const AsyncUdpDatagram& datagram : datagrams)
            udpSocketDidReceiveDataFromAddressWithFilterContext(sock, datagram.data, datagram.address,
                                                                datagram.filterContext);
    }
    // Sockets that existed were closed; no error for an ordinary close.
    virtual void udpSocketDidClose(AsyncUdpSocket& sock, const std::optional<ns::Error>& error) {}
};
