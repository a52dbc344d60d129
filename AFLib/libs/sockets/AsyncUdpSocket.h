#pragma once
// An asynchronous UDP endpoint over a non-blocking IPv4 and IPv6 socket.
//
// One serial queue, the socket queue, owns all state. A public call made on
// that queue (or on a queue marked with markSocketQueueTargetQueue) runs
// inline; from anywhere else, queries and calls that answer wait for the
// socket queue, and the others are queued there and return at once. Nothing
// waits for the network: readiness comes from dispatch read and write
// sources, and every outcome reaches the delegate on the delegate queue (the
// main queue unless another is given), never inline.
//
// Addresses in and out are socket address data (see SocketAddress.h). The
// IPv6 socket is IPv6-only, so the two families never share a port, and
// writes pass MSG_NOSIGNAL so that a closed peer raises no signal.

#include "AFLib/libs/sockets/AsyncUdpSocketDelegate.h"
#include "AFLib/libs/sockets/SocketAddress.h"
#include "AFLib/libs/sockets/SocketQueueMark.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Data.h"

#include <any>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace net {
class InputStream;
class OutputStream;
}  // namespace net
namespace gcd {
class Source;
}
namespace ns {
class RunLoop;
}

class AsyncUdpSocket : public std::enable_shared_from_this<AsyncUdpSocket> {
public:
    // Answers whether to deliver the datagram; may store a context object
    // that the delegate receives with it.
    using ReceiveFilter = std::function<bool(const ns::Data& data, const ns::Data& address, std::any& context)>;
    // Answers whether to write the datagram; a refused one is reported sent.
    using SendFilter = std::function<bool(const ns::Data& data, const ns::Data& address, long tag)>;

    static constexpr const char* kErrorDomain = "AsyncUdpSocketErrorDomain";
    enum ErrorCode : long {
        kNoError = 0,
        kBadConfigError = 1,
        kBadParamError = 2,
        kSendTimeoutError = 3,
        kClosedError = 4,
        kOtherError = 5,
    };
    static constexpr const char* kWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";

    // The socket queue is a new serial queue "AsyncUdpSocket" unless one is
    // given.
    static std::shared_ptr<AsyncUdpSocket> create(std::weak_ptr<AsyncUdpSocketDelegate> delegate = {},
                                                  gcd::QueuePtr delegateQueue = gcd::Queue::main(),
                                                  gcd::QueuePtr socketQueue = nullptr);
    // Closes without telling the delegate: there is no socket left to name.
    ~AsyncUdpSocket();
    AsyncUdpSocket(const AsyncUdpSocket&) = delete;
    AsyncUdpSocket& operator=(const AsyncUdpSocket&) = delete;

    // Delegate and delegate queue. Setters are asynchronous unless asked to
    // wait; callbacks already on their way still reach the old delegate.
    std::shared_ptr<AsyncUdpSocketDelegate> delegate() const;
    gcd::QueuePtr delegateQueue() const;
    void getDelegate(std::shared_ptr<AsyncUdpSocketDelegate>* delegate, gcd::QueuePtr* delegateQueue) const;
    void setDelegate(std::weak_ptr<AsyncUdpSocketDelegate> delegate, bool synchronously = false);
    void setDelegateQueue(gcd::QueuePtr delegateQueue, bool synchronously = false);
    void setDelegate(std::weak_ptr<AsyncUdpSocketDelegate> delegate, gcd::QueuePtr delegateQueue,
                     bool synchronously = false);
    void synchronouslySetDelegate(std::weak_ptr<AsyncUdpSocketDelegate> d) { setDelegate(std::move(d), true); }
    void synchronouslySetDelegateQueue(gcd::QueuePtr q) { setDelegateQueue(std::move(q), true); }
    void synchronouslySetDelegate(std::weak_ptr<AsyncUdpSocketDelegate> d, gcd::QueuePtr q)
    {
        setDelegate(std::move(d), std::move(q), true);
    }

    // Configuration; changes apply from the next socket creation, bind,
    // connect or send.
    bool isIPv4Enabled() const;
    void setIPv4Enabled(bool enabled);
    bool isIPv6Enabled() const;
    void setIPv6Enabled(bool enabled);
    bool isIPv4Preferred() const;
    bool isIPv6Preferred() const;
    bool isIPVersionNeutral() const;
    void setPreferIPv4();
    void setPreferIPv6();
    void setIPVersionNeutral();
    std::uint16_t maxReceiveIPv4BufferSize() const;
    void setMaxReceiveIPv4BufferSize(std::uint16_t size);
    std::uint32_t maxReceiveIPv6BufferSize() const;
    void setMaxReceiveIPv6BufferSize(std::uint32_t size);
    std::any userData() const;
    void setUserData(std::any userData);

    // State. The unsuffixed local queries answer for the IPv4 socket when it
    // exists, else for the IPv6 one.
    ns::Data localAddress() const;
    std::string localHost() const;
    std::uint16_t localPort() const;
    ns::Data localAddress_IPv4() const;
    std::string localHost_IPv4() const;
    std::uint16_t localPort_IPv4() const;
    ns::Data localAddress_IPv6() const;
    std::string localHost_IPv6() const;
    std::uint16_t localPort_IPv6() const;
    ns::Data connectedAddress() const;
    std::string connectedHost() const;
    std::uint16_t connectedPort() const;
    bool isConnected() const;
    bool isClosed() const;
    bool isIPv4() const;
    bool isIPv6() const;

    // Binding. Port 0 takes any free port; an empty interface means any
    // address; "localhost" and "loopback" mean 127.0.0.1 and ::1.
    bool bindToPort(std::uint16_t port, ns::ErrorOut error = nullptr);
    bool bindToPort(std::uint16_t port, std::string_view interface, ns::ErrorOut error = nullptr);
    bool bindToAddress(const ns::Data& address, ns::ErrorOut error = nullptr);

    // Connecting travels through the send queue; the outcome reaches the
    // delegate. An empty host counts as none.
    bool connectToHost(std::string_view host, std::uint16_t port, ns::ErrorOut error = nullptr);
    bool connectToAddress(const ns::Data& address, ns::ErrorOut error = nullptr);

    // Sending. Each datagram ends with exactly one of the did-send and
    // did-not-send callbacks unless the socket closes first; empty data is
    // ignored. A negative timeout waits for ever; a timeout counts from the
    // first write the system refuses.
    void sendData(ns::Data data, long tag);
    void sendData(ns::Data data, double timeout, long tag);
    void sendData(ns::Data data, std::string_view host, std::uint16_t port, double timeout, long tag);
    void sendData(ns::Data data, const ns::Data& address, double timeout, long tag);
    // A null filter clears it.
    void setSendFilter(SendFilter filter, gcd::QueuePtr filterQueue, bool isAsynchronous = true);

    // Receiving.
    bool receiveOnce(ns::ErrorOut error = nullptr);
    bool beginReceiving(ns::ErrorOut error = nullptr);
    void pauseReceiving();
    void setReceiveFilter(ReceiveFilter filter, gcd::QueuePtr filterQueue, bool isAsynchronous = true);

    // Multicast membership (an empty interface means any) and broadcast
    // permission on the IPv4 socket.
    bool joinMulticastGroup(std::string_view group, ns::ErrorOut error = nullptr);
    bool joinMulticastGroup(std::string_view group, std::string_view interface, ns::ErrorOut error = nullptr);
    bool leaveMulticastGroup(std::string_view group, ns::ErrorOut error = nullptr);
    bool leaveMulticastGroup(std::string_view group, std::string_view interface, ns::ErrorOut error = nullptr);
    bool enableBroadcast(bool enabled, ns::ErrorOut error = nullptr);

    // Closing. closeAfterSending lets queued datagrams go first, and keeps
    // the socket alive until then even if its owner lets go of it.
    void close();
    void closeAfterSending();

    // Advanced access. The descriptors are answered only on the socket queue
    // (inside performBlock), -1 elsewhere.
    void markSocketQueueTargetQueue(const gcd::QueuePtr& queue);
    void unmarkSocketQueueTargetQueue(const gcd::QueuePtr& queue);
    void performBlock(const gcd::Block& block);
    int socketFD() const;
    int socket4FD() const;
    int socket6FD() const;
    // A read and a write stream over the socket (the IPv4 one when there is
    // one), made on first ask for each socket there is. Answered only on the
    // socket queue (inside performBlock), nullptr elsewhere or before a
    // socket exists. The streams never close the sockets; closing the socket
    // closes them.
    std::shared_ptr<net::InputStream> readStream();
    std::shared_ptr<net::OutputStream> writeStream();
    // No background mode here.
    bool enableBackgroundingOnSockets() { return false; }

    // Address utilities.
    static std::string hostFromSockaddr4(const sockaddr_in& address) { return SocketAddress::host4(address); }
    static std::string hostFromSockaddr6(const sockaddr_in6& address) { return SocketAddress::host6(address); }
    static std::uint16_t portFromSockaddr4(const sockaddr_in& address) { return SocketAddress::port4(address); }
    static std::uint16_t portFromSockaddr6(const sockaddr_in6& address) { return SocketAddress::port6(address); }
    static std::string hostFromAddress(const ns::Data& address) { return SocketAddress::host(address); }
    static std::uint16_t portFromAddress(const ns::Data& address) { return SocketAddress::port(address); }
    static int familyFromAddress(const ns::Data& address) { return SocketAddress::family(address); }
    static bool isIPv4Address(const ns::Data& address) { return familyFromAddress(address) == AF_INET; }
    static bool isIPv6Address(const ns::Data& address) { return familyFromAddress(address) == AF_INET6; }
    // Fills each given out-pointer; false (and empty values) without a family.
    static bool getHost(std::string* host, std::uint16_t* port, int* family, const ns::Data& address);
    static bool getHost(std::string* host, std::uint16_t* port, const ns::Data& address)
    {
        return getHost(host, port, nullptr, address);
    }

private:
    struct Packet;
    struct ReadAhead;
    struct Endpoint {
        ns::Data address;
        std::string host;
        std::uint16_t port { 0 };
        int family { 0 };
    };
    // One family's socket and what hangs on it.
    struct Side {
        int fd { -1 };
        std::shared_ptr<gcd::Source> sendSource;
        std::shared_ptr<gcd::Source> receiveSource;
        unsigned long bytesAvailable { 0 };
        mutable Endpoint local;  // filled on demand
        std::shared_ptr<net::InputStream> readStream;
        std::shared_ptr<net::OutputStream> writeStream;
    };
    enum class Received { Delivered, Ignored, Pending, Stopped };

    AsyncUdpSocket(std::weak_ptr<AsyncUdpSocketDelegate> delegate, gcd::QueuePtr delegateQueue,
                   gcd::QueuePtr socketQueue);

    // Running on the socket queue.
    bool isOnSocketQueue() const;
    template <typename Work>
    auto onSocketQueue(Work&& work) const;
    void onSocketQueueAsync(gcd::Block work);
    template <typename Call>
    void notifyDelegate(Call call);
    bool checkDelegate(ns::Error& error) const;

    Side& side(int family) { return family == AF_INET ? m_ipv4 : m_ipv6; }
    const Side& side(int family) const { return family == AF_INET ? m_ipv4 : m_ipv6; }
    bool isEnabled(int family) const;
    bool isUsable(int family) const;

    // Sockets and sources.
    bool ensureSockets(ns::Error& error);
    bool createSockets(bool useIPv4, bool useIPv6, ns::Error& error);
    bool openSocket(int family, ns::Error& error);
    bool setUpSources(int family, int fd);
    void setSourceSuspended(gcd::Source* source, std::uint32_t suspendedBit, bool suspended);
    void suspendSendSource(int family);
    void resumeSendSource(int family);
    void suspendReceiveSource(int family);
    void resumeReceiveSource(int family);
    void closeSocket(int family);
    void closeSockets();
    bool createReadAndWriteStreams(ns::Error& error);
    static void closeStreams(Side& side);
    void closeWithError(std::optional<ns::Error> error, bool notify = true);

    // Binding and queries.
    bool preBind(ns::Error& error) const;
    bool bindSocket(int family, const ns::Data& address, ns::Error& error);
    const Endpoint& localEndpoint(int family) const;
    const Endpoint& connectedEndpoint() const;
    int localFamily() const { return m_ipv4.fd != -1 ? AF_INET : AF_INET6; }

    // Sending and connecting.
    void enqueue(std::shared_ptr<Packet> packet);
    void asyncResolveHost(std::string_view host, std::uint16_t port,
                          std::function<void(std::vector<ns::Data>, std::optional<ns::Error>)> completion);
    int chooseAddress(const std::vector<ns::Data>& addresses, ns::Data& address, ns::Error& error) const;
    void maybeDequeueSend();
    void dequeueSend();
    void doPreSend();
    void filterAndSend();
    void doSend();
    void reportSentAndContinue();
    void setUpSendTimer(double timeout);
    void endCurrentSend();
    void sendSourceEvent(int family);
    bool preConnect(ns::Error& error) const;
    void queueConnect(std::shared_ptr<Packet> request);
    void maybeConnect();

    // Receiving.
    bool startReceiving(std::uint32_t mode, ns::Error& error);
    void receiveSourceEvent(int family);
    void doReceive();
    void receivePass();
    bool receiveNeverWaits() const;
    ns::RunLoop& receiveWatchLoop() const;
    void updateReceiveSources();
    Received receiveDatagram(bool lookAtBothFamilies, int budget);
    bool readIntoReadAhead(bool lookAtBothFamilies, int budget);
    bool hasReadAhead() const;
    void deliver(ns::Data data, ns::Data address, std::any context);
    void flushReceived();
    void asyncFilterAnswered(bool accepted, ns::Data data, ns::Data address, std::any context);
    bool performMulticastRequest(bool join, std::string_view group, std::string_view interface, ns::ErrorOut error);
    void applicationWillEnterForeground();

    std::weak_ptr<AsyncUdpSocketDelegate> m_delegate;
    gcd::QueuePtr m_delegateQueue;
    ReceiveFilter m_receiveFilter;
    gcd::QueuePtr m_receiveFilterQueue;
    bool m_receiveFilterAsync { false };
    SendFilter m_sendFilter;
    gcd::QueuePtr m_sendFilterQueue;
    bool m_sendFilterAsync { false };
    std::uint32_t m_flags { 0 };
    std::uint16_t m_config { 0 };
    std::uint16_t m_max4ReceiveSize { 9216 };
    std::uint32_t m_max6ReceiveSize { 9216 };
    Side m_ipv4;
    Side m_ipv6;
    gcd::QueuePtr m_socketQueue;
    std::shared_ptr<gcd::Source> m_sendTimer;
    std::shared_ptr<Packet> m_currentSend;
    std::deque<std::shared_ptr<Packet>> m_sendQueue;
    bool m_dequeuing { false };      // a pass over the send queue is running
    bool m_dequeueAgain { false };   // a packet ended during that pass
    std::uint32_t m_pendingFilterOperations { 0 };
    std::vector<AsyncUdpDatagram> m_received;  // accepted in this read pass, not yet handed over
    std::unique_ptr<ReadAhead> m_readAhead;  // read together, not yet handled
    mutable Endpoint m_connected;  // filled on connect or on demand
    std::shared_ptr<AsyncUdpSocket> m_closingSelf;  // held while closing after sends
    SocketQueueMark m_queueMark;  // which queues count as the socket queue
    std::any m_userData;
};
