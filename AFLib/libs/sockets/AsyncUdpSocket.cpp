/*
 * Sends and receives UDP datagrams over up to two non-blocking sockets, one per IP family, with
 * all state confined to one serial socket queue. Datagrams and connect requests pass one at a time
 * through a send queue: resolve, choose an address, filter, send, report. Readiness events start
 * receive passes, which read batches into a read-ahead, filter each datagram and hand the accepted
 * ones to the delegate queue as one task. Flag bits record the mode, the usable families and the
 * suspended sources. Sockets open on the first bind, send or connect, and closing resets the flags
 * while the configuration stays.
 */
#include "AFLib/libs/sockets/AsyncUdpSocket.h"

#include "AFLib/libs/sockets/SocketReadStream.h"
#include "AFLib/libs/sockets/SocketWriteStream.h"
#include "platform/dispatch/Reactor.h"
#include "platform/dispatch/Source.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/WaitReadiness.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

namespace {

// A receiving socket reads up to this many datagrams in one call, in slots
// at the size limit that together take no more than this many bytes.
constexpr int kReadTogether = 16;
constexpr std::size_t kReadTogetherBytes = 256 * 1024;

socklen_t lengthOf(int family) { return family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6); }

}  // namespace

// Datagrams of one family that one call read and the receive passes have
// not handled yet. They count as still waiting in the socket: a pass takes
// them first, and what a pause leaves here waits for the next pass.
struct AsyncUdpSocket::ReadAhead {
    // Points into the slots of the enclosing object, so it is valid only until the next read()
    // reuses them. Data that must live longer has to be copied out.
    struct Datagram {
        const std::uint8_t* bytes;
        std::size_t length;
        const sockaddr_storage* from;
        socklen_t fromLength;
    };

    bool pending() const { return next < count; }
    void clear() { next = count = 0; }

    // Up to `wanted` datagrams of at most `limit` bytes each (a longer one
    // arrives cut); the system's answer: how many, or -1 and errno.
    int read(int fd, int readFamily, std::size_t limit, int wanted)
    {
        // The slots are laid out again only when the limit or the count
        // grows; a read only restores the address lengths the last one set.
        if (limit != slotLimit || std::size_t(wanted) > headers.size()) {
            // Any change of the limit lays the slots out again, a smaller limit too. The number of
            // slots does not shrink, and the byte buffer is reallocated only when the new layout
            // needs more than it holds.
            std::size_t slots = std::max(std::size_t(wanted), headers.size());
            // A limit of 0 still gets a stride of one byte, so that the slots keep distinct
            // addresses. The slice length below stays 0.
            std::size_t slot = std::max<std::size_t>(limit, 1);
            if (slot * slots > bufferSize) {
                bufferSize = slot * slots;
                buffer = std::make_unique_for_overwrite<std::uint8_t[]>(bufferSize);
            }
            headers.assign(slots, {});
            slices.resize(slots);
            from.resize(slots);
            for (std::size_t i = 0; i < slots; ++i) {
                // The headers point into `from` and `slices`, so they are filled only after both
                // vectors have their final size. A later resize would leave them dangling, which
                // is why every layout change redoes the loop.
                slices[i] = { buffer.get() + i * slot, limit };
                headers[i].msg_hdr.msg_name = &from[i];
                headers[i].msg_hdr.msg_iov = &slices[i];
                headers[i].msg_hdr.msg_iovlen = 1;
            }
            slotLimit = limit;
        }
        for (std::size_t i = 0; i < std::size_t(wanted); ++i)
            headers[i].msg_hdr.msg_namelen = lengthOf(readFamily);
        // Returns with what is waiting at this moment, without blocking. The steps after it must
        // leave errno alone, as the caller reads it when the answer is -1.
        int got = ::recvmmsg(fd, headers.data(), unsigned(wanted), MSG_DONTWAIT, nullptr);
        family = readFamily;
        next = 0;
        count = std::max(got, 0);
        return got;
    }

    // Hands out the next datagram in arrival order. It does no bounds check: call it only while
    // pending() is true.
    Datagram take()
    {
        const mmsghdr& header = headers[std::size_t(next++)];
        return { static_cast<const std::uint8_t*>(header.msg_hdr.msg_iov->iov_base), header.msg_len,
                 static_cast<const sockaddr_storage*>(header.msg_hdr.msg_name), header.msg_hdr.msg_namelen };
    }

    int family { 0 };
    int count { 0 };
    int next { 0 };
    std::unique_ptr<std::uint8_t[]> buffer;
    std::size_t bufferSize { 0 };
    std::size_t slotLimit { 0 };
    std::vector<mmsghdr> headers;
    std::vector<iovec> slices;
    std::vector<sockaddr_storage> from;
};

// A datagram waiting to be sent, or a connect request; both travel through
// the send queue so that a connect is ordered with the datagrams around it.
struct AsyncUdpSocket::Packet {
    // A connect request uses only the resolve fields. Its buffer, tag, timeout and filter state
    // stay at their defaults.
    bool isConnect { false };
    ns::Data buffer;  // never empty for a datagram
    // Seconds, counted from the first refused send and not from when the packet was queued. A
    // negative value means no limit.
    double timeout { -1 };
    long tag { 0 };
    // While either of these two is set, a write-readiness event must not send the packet, because
    // its destination or the filter's verdict is still open.
    bool resolveInProgress { false };
    bool filterInProgress { false };
    std::vector<ns::Data> resolvedAddresses;
    std::optional<ns::Error> resolveError;
    ns::Data address;  // the destination once chosen
    int addressFamily { 0 };
};

namespace {

// The bits of m_flags. They describe the present sockets and requests, and closeWithError() sets
// them all to 0, so a socket object used again after a close starts afresh.
enum Flag : std::uint32_t {
    kSocketsCreated = 0x1,
    kBound = 0x2,
    kConnecting = 0x4,
    kConnected = 0x8,
    kReceiveOnce = 0x10,
    kReceiveContinuous = 0x20,
    // Set when a bind, connect or multicast request settled on the other family. Unlike the
    // disabled bits below, these are state rather than a setting and go away with a close.
    kIPv4Deactivated = 0x40,
    kIPv6Deactivated = 0x80,
    kSend4Suspended = 0x100,
    kSend6Suspended = 0x200,
    kReceive4Suspended = 0x400,
    kReceive6Suspended = 0x800,
    kSock4Writable = 0x1000,
    kSock6Writable = 0x2000,
    kCloseAfterSends = 0x8000,
    // Whose turn it is when both families have datagrams waiting: clear means IPv6 next, set means
    // IPv4.
    kReceiveAlternate = 0x10000,
};

// The bits of m_config. They are the owner's settings, so a close leaves them as they are. At most
// one of the two preference bits is set, and with neither the order of the addresses decides.
enum Config : std::uint16_t {
    kIPv4Disabled = 0x1,
    kIPv6Disabled = 0x2,
    kPreferIPv4 = 0x4,
    kPreferIPv6 = 0x8,
};

// Collects the bits that belong to one family, so that the code below is written once and takes
// the family as a parameter.
struct FamilyBits {
    std::uint32_t writable;
    std::uint32_t sendSuspended;
    std::uint32_t receiveSuspended;
    std::uint32_t deactivated;
    std::uint16_t disabled;
};
constexpr FamilyBits kIPv4Bits { kSock4Writable, kSend4Suspended, kReceive4Suspended, kIPv4Deactivated, kIPv4Disabled };
constexpr FamilyBits kIPv6Bits { kSock6Writable, kSend6Suspended, kReceive6Suspended, kIPv6Deactivated, kIPv6Disabled };
constexpr int kFamilies[] = { AF_INET, AF_INET6 };

// Any value other than AF_INET selects IPv6, family 0 included. Callers therefore have to sort out
// an unknown family first, as chooseAddress() and bindToAddress() do.
const FamilyBits& bitsOf(int family) { return family == AF_INET ? kIPv4Bits : kIPv6Bits; }
int otherFamily(int family) { return family == AF_INET ? AF_INET6 : AF_INET; }

// A flood must not keep the socket queue (or the thread that reads in
// place) to itself: after this many datagrams in a row the receive step
// ends, and the receive source, still ready, starts the next one after the
// work queued meanwhile.
constexpr int kReceiveBatch = 64;

constexpr const char* kUnknownInterface =
    "Unknown interface. Specify valid interface by name (e.g. \"en1\") or IP address.";
constexpr const char* kBothDisabled = "Both IPv4 and IPv6 have been disabled. Must enable at least one protocol first.";
constexpr const char* kNilHost = "The host param is nil. Should be domain name or IP address string.";
constexpr const char* kInvalidAddress = "A valid IPv4 or IPv6 address was not given";

ns::Error udpError(long code, std::string message)
{
    return ns::Error::make(AsyncUdpSocket::kErrorDomain, code, std::move(message));
}
ns::Error badConfigError(std::string message) { return udpError(AsyncUdpSocket::kBadConfigError, std::move(message)); }
ns::Error badParamError(std::string message) { return udpError(AsyncUdpSocket::kBadParamError, std::move(message)); }
ns::Error otherError(std::string message) { return udpError(AsyncUdpSocket::kOtherError, std::move(message)); }

ns::Error sendTimeoutError()
{
    return udpError(AsyncUdpSocket::kSendTimeoutError,
                    ns::Bundle::main().localizedString("AsyncUdpSocketSendTimeoutError", "Send operation timed out",
                                                       "AsyncUdpSocket"));
}

ns::Error errnoError(int code, const char* reason)
{
    return ns::Error::make(ns::Error::kPOSIXDomain, code, std::strerror(code), reason);
}

// The estimate of a socket whose own readiness event has not come yet: 1
// while any datagram waits, an empty one included.
unsigned long waitingDatagramSize(int fd)
{
    // A zero timeout makes this a mere look that does not block. The 1 is a marker for "something
    // waits", not a byte count.
    pollfd watch { fd, POLLIN, 0 };
    return ::poll(&watch, 1, 0) == 1 && (watch.revents & POLLIN) ? 1 : 0;
}

}  // namespace

// ---- Creation and teardown ----

std::shared_ptr<AsyncUdpSocket> AsyncUdpSocket::create(std::weak_ptr<AsyncUdpSocketDelegate> delegate,
                                                       gcd::QueuePtr delegateQueue, gcd::QueuePtr socketQueue)
{
    // The set-up after construction needs a shared_ptr that already owns the object, which the
    // constructor cannot provide: the observer is registered with it. The queue is marked before
    // anything can run on it for this socket.
    std::shared_ptr<AsyncUdpSocket> sock(
        new AsyncUdpSocket(std::move(delegate), std::move(delegateQueue), std::move(socketQueue)));
    sock->m_queueMark.mark(sock->m_socketQueue, sock.get());
    ns::NotificationCenter::defaultCenter().addObserver<AsyncUdpSocket>(
        sock, kWillEnterForegroundNotification, nullptr,
        [](AsyncUdpSocket& owner, const ns::Notification&) { owner.applicationWillEnterForeground(); });
    return sock;
}

AsyncUdpSocket::AsyncUdpSocket(std::weak_ptr<AsyncUdpSocketDelegate> delegate, gcd::QueuePtr delegateQueue,
                               gcd::QueuePtr socketQueue)
    : m_delegate(std::move(delegate))
    , m_delegateQueue(std::move(delegateQueue))
    , m_socketQueue(socketQueue ? std::move(socketQueue) : gcd::Queue::serial("AsyncUdpSocket"))
{
}

AsyncUdpSocket::~AsyncUdpSocket()
{
    // Every block that touches the socket holds a reference to it, so none
    // runs now and the close can happen right here.
    ns::NotificationCenter::defaultCenter().removeObserver(this);
    // No delegate callback may be sent from here: it would need shared_from_this(), which throws
    // once the last reference is gone.
    closeWithError(std::nullopt, false);
    m_queueMark.unmark(m_socketQueue);
}

// ---- Running on the socket queue ----

bool AsyncUdpSocket::isOnSocketQueue() const { return m_queueMark.isCurrent(); }

// Runs the work on the socket queue and returns its result. Callers capture locals by reference,
// so the work has to be finished by the time this returns.
template <typename Work>
auto AsyncUdpSocket::onSocketQueue(Work&& work) const
{
    return m_queueMark.run(m_socketQueue, std::forward<Work>(work));
}

// For changes nobody waits for. The blocks capture a bare `this`, and the reference handed along
// with them is what keeps the socket alive until they have run.
void AsyncUdpSocket::onSocketQueueAsync(gcd::Block work)
{
    m_queueMark.post(m_socketQueue, shared_from_this(), std::move(work));
}

// The delegate of the moment is held until its callback has run.
template <typename Call>
void AsyncUdpSocket::notifyDelegate(Call call)
{
    flushReceived();  // datagrams read before this outcome reach the delegate first
    std::shared_ptr<AsyncUdpSocketDelegate> delegate = m_delegate.lock();
    // Without a delegate or a queue the event is dropped, not kept for a delegate set later.
    if (!delegate || !m_delegateQueue)
        return;
    // The delegate is fixed when the event happens. After setDelegate(), callbacks that were
    // already queued still go to the previous one, which the block keeps alive.
    m_delegateQueue->async([self = shared_from_this(), delegate = std::move(delegate), call = std::move(call)] {
        call(*delegate, *self);
    });
}

// Receiving nothing back would be hard to notice, so bind, connect, multicast and broadcast
// requests refuse to start without both a delegate and a queue. Must run on the socket queue.
bool AsyncUdpSocket::checkDelegate(ns::Error& error) const
{
    if (m_delegate.expired()) {
        error = badConfigError("Attempting to use socket without a delegate. Set a delegate first.");
        return false;
    }
    if (!m_delegateQueue) {
        error = badConfigError("Attempting to use socket without a delegate queue. Set a delegate queue first.");
        return false;
    }
    return true;
}

// ---- Delegate ----

std::shared_ptr<AsyncUdpSocketDelegate> AsyncUdpSocket::delegate() const
{
    return onSocketQueue([&] { return m_delegate.lock(); });
}

gcd::QueuePtr AsyncUdpSocket::delegateQueue() const
{
    return onSocketQueue([&] { return m_delegateQueue; });
}

void AsyncUdpSocket::getDelegate(std::shared_ptr<AsyncUdpSocketDelegate>* delegate, gcd::QueuePtr* delegateQueue) const
{
    onSocketQueue([&] {
        if (delegate)
            *delegate = m_delegate.lock();
        if (delegateQueue)
            *delegateQueue = m_delegateQueue;
    });
}

void AsyncUdpSocket::setDelegate(std::weak_ptr<AsyncUdpSocketDelegate> delegate, bool synchronously)
{
    auto work = [this, delegate = std::move(delegate)] { m_delegate = delegate; };
    synchronously ? onSocketQueue(work) : onSocketQueueAsync(work);
}

void AsyncUdpSocket::setDelegateQueue(gcd::QueuePtr delegateQueue, bool synchronously)
{
    auto work = [this, delegateQueue = std::move(delegateQueue)] {
        m_delegateQueue = delegateQueue;
        // The loop that watches for datagrams depends on the kind of delegate queue, so open
        // sockets are moved over at once. A change of the delegate alone needs no such step.
        updateReceiveSources();
    };
    synchronously ? onSocketQueue(work) : onSocketQueueAsync(work);
}

void AsyncUdpSocket::setDelegate(std::weak_ptr<AsyncUdpSocketDelegate> delegate, gcd::QueuePtr delegateQueue,
                                 bool synchronously)
{
    auto work = [this, delegate = std::move(delegate), delegateQueue = std::move(delegateQueue)] {
        m_delegate = delegate;
        m_delegateQueue = delegateQueue;
        updateReceiveSources();
    };
    synchronously ? onSocketQueue(work) : onSocketQueueAsync(work);
}

// ---- Configuration ----

bool AsyncUdpSocket::isIPv4Enabled() const
{
    return onSocketQueue([&] { return !(m_config & kIPv4Disabled); });
}

void AsyncUdpSocket::setIPv4Enabled(bool enabled)
{
    // Runs in order with other work on the socket queue. Sockets that are open stay open, but
    // isUsable() refuses the family as a destination from then on.
    onSocketQueueAsync([this, enabled] { m_config = enabled ? m_config & ~kIPv4Disabled : m_config | kIPv4Disabled; });
}

bool AsyncUdpSocket::isIPv6Enabled() const
{
    return onSocketQueue([&] { return !(m_config & kIPv6Disabled); });
}

void AsyncUdpSocket::setIPv6Enabled(bool enabled)
{
    onSocketQueueAsync([this, enabled] { m_config = enabled ? m_config & ~kIPv6Disabled : m_config | kIPv6Disabled; });
}

bool AsyncUdpSocket::isIPv4Preferred() const
{
    return onSocketQueue([&] { return (m_config & kPreferIPv4) != 0; });
}

bool AsyncUdpSocket::isIPv6Preferred() const
{
    return onSocketQueue([&] { return (m_config & kPreferIPv6) != 0; });
}

bool AsyncUdpSocket::isIPVersionNeutral() const
{
    return onSocketQueue([&] { return (m_config & (kPreferIPv4 | kPreferIPv6)) == 0; });
}

void AsyncUdpSocket::setPreferIPv4()
{
    // Clears the opposite preference in the same step, so the two bits are not set together.
    onSocketQueueAsync([this] { m_config = (m_config & ~kPreferIPv6) | kPreferIPv4; });
}

void AsyncUdpSocket::setPreferIPv6()
{
    onSocketQueueAsync([this] { m_config = (m_config & ~kPreferIPv4) | kPreferIPv6; });
}

void AsyncUdpSocket::setIPVersionNeutral()
{
    onSocketQueueAsync([this] { m_config &= ~(kPreferIPv4 | kPreferIPv6); });
}

std::uint16_t AsyncUdpSocket::maxReceiveIPv4BufferSize() const
{
    return onSocketQueue([&] { return m_max4ReceiveSize; });
}

void AsyncUdpSocket::setMaxReceiveIPv4BufferSize(std::uint16_t size)
{
    // Applies from the next read, which lays the slots out for the new limit. Longer datagrams
    // arrive cut to it, and with a limit of 0 each arrives with length 0 and is dropped by
    // receiveDatagram().
    onSocketQueueAsync([this, size] { m_max4ReceiveSize = size; });
}

std::uint32_t AsyncUdpSocket::maxReceiveIPv6BufferSize() const
{
    return onSocketQueue([&] { return m_max6ReceiveSize; });
}

void AsyncUdpSocket::setMaxReceiveIPv6BufferSize(std::uint32_t size)
{
    onSocketQueueAsync([this, size] { m_max6ReceiveSize = size; });
}

std::any AsyncUdpSocket::userData() const
{
    return onSocketQueue([&] { return m_userData; });
}

void AsyncUdpSocket::setUserData(std::any userData)
{
    onSocketQueueAsync([this, userData = std::move(userData)] { m_userData = userData; });
}

bool AsyncUdpSocket::isEnabled(int family) const { return !(m_config & bitsOf(family).disabled); }

// A family can carry a datagram when it is enabled, not left unused by a
// bind, connect or multicast request, and its socket exists.
bool AsyncUdpSocket::isUsable(int family) const
{
    // All three conditions are needed: after a bind to an IPv4 address, for example, IPv6 may be
    // enabled and even have a socket, yet its deactivated bit keeps sends away from it.
    return isEnabled(family) && !(m_flags & bitsOf(family).deactivated) && side(family).fd != -1;
}

// ---- State ----

const AsyncUdpSocket::Endpoint& AsyncUdpSocket::localEndpoint(int family) const
{
    // Asks the system once and keeps the answer until closeSocket() clears it. The reference
    // points into the socket's own state, so it is for use on the socket queue. The public getters
    // return copies. Before a bind or first send the endpoint is empty.
    const Side& s = side(family);
    if (s.local.address.empty() && (m_flags & kBound) && s.fd != -1) {
        sockaddr_storage address {};
        socklen_t length = lengthOf(family);
        // A socket the system has not bound yet has port 0: ask again next
        // time rather than keep that.
        if (getsockname(s.fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            ns::Data data = SocketAddress::data(&address, lengthOf(family));
            if (SocketAddress::port(data) != 0)
                s.local = { data, SocketAddress::host(data), SocketAddress::port(data), family };
        }
    }
    return s.local;
}

const AsyncUdpSocket::Endpoint& AsyncUdpSocket::connectedEndpoint() const
{
    // maybeConnect() normally fills this in, so the system is asked only if the cached address is
    // empty on a connected socket.
    if (m_connected.address.empty() && (m_flags & kConnected)) {
        int family = localFamily();
        sockaddr_storage address {};
        socklen_t length = lengthOf(family);
        if (getpeername(side(family).fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            ns::Data data = SocketAddress::data(&address, lengthOf(family));
            m_connected = { data, SocketAddress::host(data), SocketAddress::port(data), SocketAddress::family(data) };
        }
    }
    return m_connected;
}

ns::Data AsyncUdpSocket::localAddress() const
{
    return onSocketQueue([&] { return localEndpoint(localFamily()).address; });
}

std::string AsyncUdpSocket::localHost() const
{
    return onSocketQueue([&] { return localEndpoint(localFamily()).host; });
}

std::uint16_t AsyncUdpSocket::localPort() const
{
    return onSocketQueue([&] { return localEndpoint(localFamily()).port; });
}

ns::Data AsyncUdpSocket::localAddress_IPv4() const
{
    return onSocketQueue([&] { return localEndpoint(AF_INET).address; });
}

std::string AsyncUdpSocket::localHost_IPv4() const
{
    return onSocketQueue([&] { return localEndpoint(AF_INET).host; });
}

std::uint16_t AsyncUdpSocket::localPort_IPv4() const
{
    return onSocketQueue([&] { return localEndpoint(AF_INET).port; });
}

ns::Data AsyncUdpSocket::localAddress_IPv6() const
{
    return onSocketQueue([&] { return localEndpoint(AF_INET6).address; });
}

std::string AsyncUdpSocket::localHost_IPv6() const
{
    return onSocketQueue([&] { return localEndpoint(AF_INET6).host; });
}

std::uint16_t AsyncUdpSocket::localPort_IPv6() const
{
    return onSocketQueue([&] { return localEndpoint(AF_INET6).port; });
}

ns::Data AsyncUdpSocket::connectedAddress() const
{
    return onSocketQueue([&] { return connectedEndpoint().address; });
}

std::string AsyncUdpSocket::connectedHost() const
{
    return onSocketQueue([&] { return connectedEndpoint().host; });
}

std::uint16_t AsyncUdpSocket::connectedPort() const
{
    return onSocketQueue([&] { return connectedEndpoint().port; });
}

bool AsyncUdpSocket::isConnected() const
{
    return onSocketQueue([&] { return (m_flags & kConnected) != 0; });
}

bool AsyncUdpSocket::isClosed() const
{
    // Also true for a socket that has not been bound, connected or used for sending yet, since no
    // descriptor exists until then.
    return onSocketQueue([&] { return !(m_flags & kSocketsCreated); });
}

bool AsyncUdpSocket::isIPv4() const
{
    // Before sockets exist the answer comes from the settings. Afterwards it comes from the actual
    // descriptor, so it turns false once a connect or multicast request has closed this family.
    return onSocketQueue([&] { return m_flags & kSocketsCreated ? m_ipv4.fd != -1 : isEnabled(AF_INET); });
}

bool AsyncUdpSocket::isIPv6() const
{
    return onSocketQueue([&] { return m_flags & kSocketsCreated ? m_ipv6.fd != -1 : isEnabled(AF_INET6); });
}

// Each output pointer may be null. An address of no known family makes the result false, with the
// outputs still written.
bool AsyncUdpSocket::getHost(std::string* host, std::uint16_t* port, int* family, const ns::Data& address)
{
    int found = SocketAddress::family(address);
    if (host)
        *host = SocketAddress::host(address);
    if (port)
        *port = SocketAddress::port(address);
    if (family)
        *family = found;
    return found != 0;
}

// ---- Sockets and sources ----

bool AsyncUdpSocket::ensureSockets(ns::Error& error)
{
    // Existing sockets are kept as they are. Otherwise one is opened for each enabled family,
    // whichever of them ends up being used.
    return (m_flags & kSocketsCreated) || createSockets(isEnabled(AF_INET), isEnabled(AF_INET6), error);
}

bool AsyncUdpSocket::createSockets(bool useIPv4, bool useIPv6, ns::Error& error)
{
    if (useIPv4 && !openSocket(AF_INET, error))
        return false;
    if (useIPv6 && !openSocket(AF_INET6, error)) {
        // Both or none: the IPv4 socket opened just before is given back. The created flag is set
        // only on success, so a later call can try again from the start.
        closeSocket(AF_INET);
        return false;
    }
    m_flags |= kSocketsCreated;
    return true;
}

bool AsyncUdpSocket::openSocket(int family, ns::Error& error)
{
    int fd = ::socket(family, SOCK_DGRAM, 0);
    if (fd == -1) {
        error = errnoError(errno, "Error in socket() function");
        return false;
    }
    // The error is built before the descriptor is closed, because close() may overwrite errno.
    auto fail = [&](const char* reason) {
        error = errnoError(errno, reason);
        ::close(fd);
        return false;
    };
    int flags = fcntl(fd, F_GETFL);
    if (flags == -1 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) == -1)
        return fail("Error enabling non-blocking IO on socket (fcntl)");
    int on = 1;
    // Has to be set before bind() to have an effect on it.
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == -1)
        return fail("Error enabling address reuse (setsockopt)");
    // Linux would take IPv4 datagrams on the IPv6 socket as mapped addresses
    // and refuse a second socket on the same port.
    if (family == AF_INET6 && setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) == -1)
        return fail("Error enabling IPv6-only mode (setsockopt)");
    // On failure no handler owns the descriptor yet, so it is closed right here. After success the
    // cancel handlers of the two sources close it, and nobody else may.
    if (!setUpSources(family, fd)) {
        ::close(fd);
        error = otherError("Error watching the socket for readiness");
        return false;
    }
    side(family).fd = fd;
    return true;
}

bool AsyncUdpSocket::setUpSources(int family, int fd)
{
    std::shared_ptr<gcd::Source> send = gcd::Source::write(fd, m_socketQueue);
    std::shared_ptr<gcd::Source> receive = gcd::Source::read(fd, m_socketQueue, receiveWatchLoop());
    if (!send || !receive)
        return false;
    // The socket owns its sources and they own their handlers. A strong reference here would form
    // a cycle that keeps the socket alive for good.
    std::weak_ptr<AsyncUdpSocket> weak = weak_from_this();
    send->setEventHandler([weak, family] {
        if (auto self = weak.lock())
            self->sendSourceEvent(family);
    });
    receive->setEventHandler([weak, family] {
        if (auto self = weak.lock())
            self->receiveSourceEvent(family);
    });
    receive->setHandlesEventsWhenIdle(receiveNeverWaits());
    // The descriptor closes once both sources are done with it.
    auto pending = std::make_shared<std::atomic<int>>(2);
    // Counts from 2 to 0 as the sources finish, and the second one closes the descriptor. Closing
    // it earlier could leave the other source watching a number that now belongs to another file.
    // It captures no socket, so it also works after the socket object is gone.
    auto closeWhenBothCancelled = [pending, fd] {
        if (--*pending == 0)
            ::close(fd);
    };
    send->setCancelHandler(closeWhenBothCancelled);
    receive->setCancelHandler(closeWhenBothCancelled);
    Side& s = side(family);
    s.sendSource = std::move(send);
    s.receiveSource = std::move(receive);
    s.bytesAvailable = 0;
    const FamilyBits& bits = bitsOf(family);
    // Both sources count as suspended from the start, matching their state at creation, and the
    // socket counts as writable until a send is refused. The first send is therefore tried
    // directly, without waiting for an event.
    m_flags |= bits.writable | bits.sendSuspended | bits.receiveSuspended;
    return true;
}

// The suspended bits mirror the sources' state, so a source is never
// suspended or resumed twice.
void AsyncUdpSocket::setSourceSuspended(gcd::Source* source, std::uint32_t suspendedBit, bool suspended)
{
    // The single place that suspends or resumes a source. It does nothing for a family without a
    // socket, so callers may name both families without checking.
    if (!source || bool(m_flags & suspendedBit) == suspended)
        return;
    if (suspended) {
        source->suspend();
        m_flags |= suspendedBit;
    } else {
        source->resume();
        m_flags &= ~suspendedBit;
    }
}

void AsyncUdpSocket::suspendSendSource(int family)
{
    setSourceSuspended(side(family).sendSource.get(), bitsOf(family).sendSuspended, true);
}

void AsyncUdpSocket::resumeSendSource(int family)
{
    setSourceSuspended(side(family).sendSource.get(), bitsOf(family).sendSuspended, false);
}

void AsyncUdpSocket::suspendReceiveSource(int family)
{
    setSourceSuspended(side(family).receiveSource.get(), bitsOf(family).receiveSuspended, true);
}

void AsyncUdpSocket::resumeReceiveSource(int family)
{
    setSourceSuspended(side(family).receiveSource.get(), bitsOf(family).receiveSuspended, false);
}

void AsyncUdpSocket::closeSocket(int family)
{
    Side& s = side(family);
    if (s.fd == -1)
        return;
    // Goes before the cancellation, because the descriptor can be closed as soon as both sources
    // have been cancelled and resumed.
    closeStreams(s);
    // Cancelled first and resumed after that. In the opposite order a resumed source could still
    // deliver an event for a socket that is going away.
    s.sendSource->cancel();
    s.receiveSource->cancel();
    // A cancelled source runs its cancel handler only once resumed.
    resumeSendSource(family);
    resumeReceiveSource(family);
    s.sendSource.reset();
    s.receiveSource.reset();
    if (m_readAhead && m_readAhead->family == family)
        m_readAhead->clear();  // gone with the socket, as what it still held
    // Only forgets the number. The descriptor itself is closed by the cancel handlers that
    // setUpSources() installed.
    s.fd = -1;
    s.bytesAvailable = 0;
    s.local = {};
    m_flags &= ~bitsOf(family).writable;
}

void AsyncUdpSocket::closeSockets()
{
    closeSocket(AF_INET);
    closeSocket(AF_INET6);
    m_flags &= ~kSocketsCreated;
}

// Drops the current send and the whole queue without a callback for each packet: the one close
// callback stands for all of them. A call on a socket without open sockets tells the delegate
// nothing, so closing twice reports once.
void AsyncUdpSocket::closeWithError(std::optional<ns::Error> error, bool notify)
{
    std::shared_ptr<AsyncUdpSocket> keepAlive = std::move(m_closingSelf);  // released as this returns
    bool hadSockets = m_flags & kSocketsCreated;
    endCurrentSend();
    m_sendQueue.clear();
    closeSockets();
    // Must come after closeSockets(). That call reads the suspended bits to decide whether to
    // resume a source, and with the bits cleared too early the cancel handlers would not run and
    // the descriptors would stay open.
    m_flags = 0;
    m_connected = {};
    if (hadSockets && notify) {
        notifyDelegate([error = std::move(error)](AsyncUdpSocketDelegate& d, AsyncUdpSocket& s) {
            d.udpSocketDidClose(s, error);
        });
    }
}

// ---- Binding ----

bool AsyncUdpSocket::preBind(ns::Error& error) const
{
    if (!checkDelegate(error))
        return false;
    // The first send attempt and a connect set this bit too, since the system then picks a local
    // port. A bind that comes after a send is therefore refused as a second one.
    if (m_flags & kBound) {
        error = badConfigError("Cannot bind a socket more than once.");
        return false;
    }
    if (m_flags & (kConnecting | kConnected)) {
        error = badConfigError("Cannot bind after connecting. If needed, bind first, then connect.");
        return false;
    }
    if ((m_config & kIPv4Disabled) && (m_config & kIPv6Disabled)) {
        error = badConfigError(kBothDisabled);
        return false;
    }
    return true;
}

// The address must be of the given family, as its length is derived from that. A failure closes
// the sockets of both families, so a socket already bound in the same call does not linger and the
// next attempt gets new ones.
bool AsyncUdpSocket::bindSocket(int family, const ns::Data& address, ns::Error& error)
{
    if (::bind(side(family).fd, reinterpret_cast<const sockaddr*>(address.data()), lengthOf(family)) == 0)
        return true;
    error = errnoError(errno, "Error in bind() function");
    closeSockets();
    return false;
}

bool AsyncUdpSocket::bindToPort(std::uint16_t port, ns::ErrorOut error)
{
    return bindToPort(port, std::string_view(), error);
}

bool AsyncUdpSocket::bindToPort(std::uint16_t port, std::string_view interface, ns::ErrorOut errorOut)
{
    ns::Error error;
    bool bound = onSocketQueue([&] {
        if (!preBind(error))
            return false;
        ns::Data address4, address6;
        SocketAddress::fromInterface(interface, port, &address4, &address6);
        if (address4.empty() && address6.empty()) {
            error = badParamError(kUnknownInterface);
            return false;
        }
        // These two checks catch an interface whose only address family is the disabled one,
        // before any socket is opened.
        if (address6.empty() && !isEnabled(AF_INET)) {
            error = badParamError("IPv4 has been disabled and specified interface doesn't support IPv6.");
            return false;
        }
        if (address4.empty() && !isEnabled(AF_INET6)) {
            error = badParamError("IPv6 has been disabled and specified interface doesn't support IPv4.");
            return false;
        }
        // A family takes part when it is enabled and the interface has an address for it. Each is
        // bound by a call of its own, so with port 0 the system can pick two different ports.
        bool useIPv4 = isEnabled(AF_INET) && !address4.empty();
        bool useIPv6 = isEnabled(AF_INET6) && !address6.empty();
        // Sockets can exist before a bind, for instance after enableBroadcast(). They are then
        // bound as they are.
        if (!(m_flags & kSocketsCreated) && !createSockets(useIPv4, useIPv6, error))
            return false;
        if (useIPv4 && !bindSocket(AF_INET, address4, error))
            return false;
        if (useIPv6 && !bindSocket(AF_INET6, address6, error))
            return false;
        m_flags |= kBound;
        // Marks a family that was not bound as unusable, so that chooseAddress() does not pick it
        // for a destination.
        if (!useIPv4)
            m_flags |= kIPv4Deactivated;
        if (!useIPv6)
            m_flags |= kIPv6Deactivated;
        return true;
    });
    if (!bound)
        ns::setError(errorOut, error);
    return bound;
}

bool AsyncUdpSocket::bindToAddress(const ns::Data& address, ns::ErrorOut errorOut)
{
    ns::Error error;
    bool bound = onSocketQueue([&] {
        if (!preBind(error))
            return false;
        int family = SocketAddress::family(address);
        if (family == 0) {
            error = badParamError(kInvalidAddress);
            return false;
        }
        if (family == AF_INET && !isEnabled(AF_INET)) {
            error = badParamError("IPv4 has been disabled and an IPv4 address was passed.");
            return false;
        }
        if (family == AF_INET6 && !isEnabled(AF_INET6)) {
            error = badParamError("IPv6 has been disabled and an IPv6 address was passed.");
            return false;
        }
        if (!(m_flags & kSocketsCreated) && !createSockets(family == AF_INET, family == AF_INET6, error))
            return false;
        if (!bindSocket(family, address, error))
            return false;
        // One address means one family. The other is deactivated even if its socket had been
        // opened earlier.
        m_flags |= kBound | bitsOf(otherFamily(family)).deactivated;
        return true;
    });
    if (!bound)
        ns::setError(errorOut, error);
    return bound;
}

// ---- Sending ----

void AsyncUdpSocket::sendData(ns::Data data, long tag) { sendData(std::move(data), -1.0, tag); }

void AsyncUdpSocket::sendData(ns::Data data, double timeout, long tag)
{
    // Empty data is ignored without a callback. Inside the send path a result of 0 bytes does not
    // count as sent, so an empty packet could not complete there.
    if (data.empty())
        return;
    auto packet = std::make_shared<Packet>();
    packet->buffer = std::move(data);
    packet->timeout = timeout;
    packet->tag = tag;
    enqueue(std::move(packet));
}

void AsyncUdpSocket::sendData(ns::Data data, std::string_view host, std::uint16_t port, double timeout, long tag)
{
    if (data.empty())
        return;
    auto packet = std::make_shared<Packet>();
    packet->buffer = std::move(data);
    packet->timeout = timeout;
    packet->tag = tag;
    packet->resolveInProgress = true;
    // Resolution starts at once, while earlier packets may still be ahead in the queue. If the
    // answer arrives before this packet's turn it is only stored, and dequeueSend() finds it
    // later. If the packet is already current, sending goes on from here. An answer for a packet
    // dropped by a close changes nothing.
    asyncResolveHost(host, port, [this, packet](std::vector<ns::Data> addresses, std::optional<ns::Error> error) {
        packet->resolveInProgress = false;
        packet->resolvedAddresses = std::move(addresses);
        packet->resolveError = std::move(error);
        if (packet == m_currentSend)
            doPreSend();
    });
    enqueue(std::move(packet));
}

void AsyncUdpSocket::sendData(ns::Data data, const ns::Data& address, double timeout, long tag)
{
    if (data.empty())
        return;
    auto packet = std::make_shared<Packet>();
    packet->buffer = std::move(data);
    packet->timeout = timeout;
    packet->tag = tag;
    packet->address = address;
    // An address that cannot be recognised is still queued. doPreSend() turns it into a failure
    // for this packet alone, reported with its tag.
    packet->addressFamily = SocketAddress::family(address);
    enqueue(std::move(packet));
}

void AsyncUdpSocket::setSendFilter(SendFilter filter, gcd::QueuePtr filterQueue, bool isAsynchronous)
{
    onSocketQueueAsync([this, filter = std::move(filter), filterQueue = std::move(filterQueue), isAsynchronous] {
        m_sendFilter = filter;
        // A filter takes effect only together with a queue: filterAndSend() skips it if either is
        // missing. Clearing the filter lets go of its queue as well.
        m_sendFilterQueue = filter ? filterQueue : nullptr;
        m_sendFilterAsync = isAsynchronous;
    });
}

void AsyncUdpSocket::enqueue(std::shared_ptr<Packet> packet)
{
    // Even a call made on the socket queue goes through here, so packets join the send queue in
    // the order of the posted blocks.
    onSocketQueueAsync([this, packet = std::move(packet)] {
        m_sendQueue.push_back(packet);
        maybeDequeueSend();
    });
}

// Resolves on a global queue and answers on the socket queue. The completion
// runs with the socket held.
void AsyncUdpSocket::asyncResolveHost(std::string_view host, std::uint16_t port,
                                      std::function<void(std::vector<ns::Data>, std::optional<ns::Error>)> completion)
{
    auto self = shared_from_this();
    if (host.empty()) {
        // Answers through the queue even though the failure is known already. The caller has then
        // put its packet in the send queue before the completion runs, just as after a real
        // lookup.
        m_socketQueue->async([self, completion = std::move(completion)] { completion({}, badParamError(kNilHost)); });
        return;
    }
    // The lookup can block, so it stays off the socket queue. The host is copied into a string
    // because the caller's view may be gone by then. The captured reference keeps the socket alive
    // across both hops.
    gcd::Queue::global()->async([self, host = std::string(host), port, completion = std::move(completion)] {
        std::optional<ns::Error> error;
        std::vector<ns::Data> addresses = SocketAddress::resolve(host, port, &error);
        self->m_socketQueue->async([self, addresses = std::move(addresses), error = std::move(error), completion] {
            completion(addresses, error);
        });
    });
}

// Picks one destination among resolved (or given) addresses by the enabled
// and active families and the preference. Answers the family, or 0 with the
// reason in `error`.
int AsyncUdpSocket::chooseAddress(const std::vector<ns::Data>& addresses, ns::Data& address, ns::Error& error) const
{
    auto hasFamily = [&](int family) {
        return std::any_of(addresses.begin(), addresses.end(),
                           [family](const ns::Data& a) { return SocketAddress::family(a) == family; });
    };
    bool has4 = hasFamily(AF_INET);
    bool has6 = hasFamily(AF_INET6);
    if (!has4 && !has6) {
        error = badParamError(kInvalidAddress);
        return 0;
    }
    const char* refusal = nullptr;
    // These cases only give a more exact reason when the addresses are all of one family and that
    // family is ruled out. The selection itself happens in the loop below.
    if (!has6 && (m_config & kIPv4Disabled))
        refusal = "IPv4 has been disabled and DNS lookup found no IPv6 address(es).";
    else if (!has4 && (m_config & kIPv6Disabled))
        refusal = "IPv6 has been disabled and DNS lookup found no IPv4 address(es).";
    else if (!has6 && (m_flags & kIPv4Deactivated))
        refusal = "IPv4 has been deactivated due to bind/connect, and DNS lookup found no IPv6 address(es).";
    else if (!has4 && (m_flags & kIPv6Deactivated))
        refusal = "IPv6 has been deactivated due to bind/connect, and DNS lookup found no IPv4 address(es).";
    if (refusal) {
        error = otherError(refusal);
        return 0;
    }
    // Only families that can carry the datagram are candidates: a family
    // that is disabled or has no socket must not be written to.
    const ns::Data* candidate4 = nullptr;
    const ns::Data* candidate6 = nullptr;
    bool ipv4First = false;
    // Keeps the first usable address of each family and stops once it has both. The addresses
    // after that are not tried, even if sending to the chosen one fails.
    for (const ns::Data& a : addresses) {
        int family = SocketAddress::family(a);
        if (family == 0 || !isUsable(family))
            continue;
        if (family == AF_INET && !candidate4) {
            candidate4 = &a;
            ipv4First = !candidate6;
        } else if (family == AF_INET6 && !candidate6) {
            candidate6 = &a;
        }
        if (candidate4 && candidate6)
            break;
    }
    if (!candidate4 && !candidate6) {
        error = otherError("No enabled IP version has a socket for the destination address(es).");
        return 0;
    }
    // A preference beats the order of the addresses, and with no preference the family listed
    // first wins. For IPv6 then IPv4, ipv4First is false: a neutral socket takes IPv6, one that
    // prefers IPv4 takes IPv4. For IPv4 then IPv6, a neutral socket takes IPv4 and one that
    // prefers IPv6 takes IPv6.
    bool useIPv4 = candidate4
        && (!candidate6 || (m_config & kPreferIPv4) || (ipv4First && !(m_config & kPreferIPv6)));
    address = useIPv4 ? *candidate4 : *candidate6;
    return useIPv4 ? AF_INET : AF_INET6;
}

// A packet that ends while the queue is being run asks for another pass
// instead of nesting one, so a long queue of quick sends cannot grow the
// stack.
void AsyncUdpSocket::maybeDequeueSend()
{
    // Reached when dequeueSend() further down the stack completes a packet. The loop below sees
    // the request after that call returns and takes the next packet at the same stack depth.
    if (m_dequeuing) {
        m_dequeueAgain = true;
        return;
    }
    m_dequeuing = true;
    do {
        m_dequeueAgain = false;
        dequeueSend();
    } while (m_dequeueAgain);
    m_dequeuing = false;
}

// Makes the next packet current and starts it. Only one is in progress at a time, which keeps
// datagrams and connects in order. The flag for closing after sending is looked at only when the
// queue has run dry.
void AsyncUdpSocket::dequeueSend()
{
    if (m_currentSend)
        return;
    ns::Error error;
    if (!ensureSockets(error)) {
        closeWithError(error);
        return;
    }
    while (!m_sendQueue.empty()) {
        m_currentSend = std::move(m_sendQueue.front());
        m_sendQueue.pop_front();
        if (m_currentSend->isConnect) {
            // If the host is still being resolved this returns with the request left current,
            // which holds back the packets queued behind it until the connect has succeeded or
            // failed.
            maybeConnect();
            return;
        }
        // The lookup failed while the packet was waiting. It is reported, and the loop goes
        // straight on to the next packet.
        if (m_currentSend->resolveError) {
            notifyDelegate([tag = m_currentSend->tag, error = *m_currentSend->resolveError](
                               AsyncUdpSocketDelegate& d, AsyncUdpSocket& s) {
                d.udpSocketDidNotSendDataWithTagDueToError(s, tag, error);
            });
            m_currentSend.reset();
            continue;
        }
        doPreSend();
        return;
    }
    if (m_flags & kCloseAfterSends)
        closeWithError(std::nullopt);
}

// Settles the destination of the current packet, then passes it to the filter step. It runs when
// the packet becomes current and, if the host was still being resolved, once more when the answer
// arrives.
void AsyncUdpSocket::doPreSend()
{
    Packet& packet = *m_currentSend;
    std::optional<ns::Error> failure;
    if (m_flags & kConnected) {
        if (packet.resolveInProgress || !packet.resolvedAddresses.empty() || packet.resolveError) {
            failure = badConfigError("Cannot specify destination of packet for connected socket");
        } else {
            // The peer's address is filled in although send() does not need it: the send filter
            // gets to see it, and the family selects the descriptor.
            packet.address = connectedEndpoint().address;
            packet.addressFamily = connectedEndpoint().family;
        }
    } else if (packet.resolveInProgress) {
        // The resolution's answer comes back here while the packet is current.
        for (int family : kFamilies) {
            // A writable socket would keep signalling readiness while there is nothing to send, so
            // its source is stopped for the wait.
            if (m_flags & bitsOf(family).writable)
                suspendSendSource(family);
        }
        return;
    } else if (packet.resolveError) {
        failure = packet.resolveError;
    } else if (!packet.resolvedAddresses.empty() || !packet.address.empty()) {
        // A given address goes through the same choice, so that an address
        // of no family or of a family without a socket fails on its own
        // instead of closing the socket.
        std::vector<ns::Data> candidates = packet.resolvedAddresses;
        if (candidates.empty())
            candidates.push_back(packet.address);
        ns::Error error;
        packet.addressFamily = chooseAddress(candidates, packet.address, error);
        if (packet.addressFamily == 0)
            failure = error;
    } else {
        failure = badConfigError("You must specify destination of packet for a non-connected socket");
    }
    if (failure) {
        notifyDelegate([tag = packet.tag, error = *failure](AsyncUdpSocketDelegate& d, AsyncUdpSocket& s) {
            d.udpSocketDidNotSendDataWithTagDueToError(s, tag, error);
        });
        // This releases the packet that `packet` refers to, so the reference must not be used
        // afterwards. The callback took copies of the tag and the error.
        endCurrentSend();
        maybeDequeueSend();
        return;
    }
    filterAndSend();
}

// Without a filter the packet is sent directly. A synchronous filter holds up the socket queue
// until it answers, while an asynchronous one leaves that queue free and its answer comes back as
// a new block.
void AsyncUdpSocket::filterAndSend()
{
    if (!m_sendFilter || !m_sendFilterQueue) {
        doSend();
        return;
    }
    std::shared_ptr<Packet> packet = m_currentSend;
    SendFilter filter = m_sendFilter;
    if (!m_sendFilterAsync) {
        bool allowed = false;
        m_sendFilterQueue->sync([&] { allowed = filter(packet->buffer, packet->address, packet->tag); });
        // A packet the filter turns down is reported to the delegate as sent, although nothing
        // goes out. The filter's owner knows the difference, the delegate does not.
        allowed ? doSend() : reportSentAndContinue();
        return;
    }
    // Stops sendSourceEvent() from sending the packet while the filter is still deciding.
    packet->filterInProgress = true;
    m_sendFilterQueue->async([self = shared_from_this(), filter = std::move(filter), packet] {
        bool allowed = filter(packet->buffer, packet->address, packet->tag);
        self->m_socketQueue->async([self, packet, allowed] {
            packet->filterInProgress = false;
            if (packet != self->m_currentSend)
                return;  // the socket closed meanwhile
            allowed ? self->doSend() : self->reportSentAndContinue();
        });
    });
}

// Tries to send the current packet once, with three outcomes: accepted and reported, refused for
// now and retried by sendSourceEvent(), or an error that closes the socket. The address family
// must be settled by then.
void AsyncUdpSocket::doSend()
{
    Packet& packet = *m_currentSend;
    int family = packet.addressFamily == AF_INET ? AF_INET : AF_INET6;
    int fd = side(family).fd;
    ssize_t result = m_flags & kConnected
        ? ::send(fd, packet.buffer.data(), packet.buffer.size(), MSG_NOSIGNAL)
        : ::sendto(fd, packet.buffer.data(), packet.buffer.size(), MSG_NOSIGNAL,
                   reinterpret_cast<const sockaddr*>(packet.address.data()), lengthOf(family));
    // Saved at once, before any later call can change errno.
    int code = errno;
    // Sending makes the system assign a local port if there was none. From now on localEndpoint()
    // may ask for it and preBind() refuses an explicit bind.
    m_flags |= kBound;
    if (result > 0) {
        reportSentAndContinue();
        return;
    }
    if (result < 0 && code != EAGAIN && code != EWOULDBLOCK) {
        closeWithError(errnoError(code, "Error in send() function."));
        return;
    }
    // Refused for now: wait for write readiness, with the timer if any.
    m_flags &= ~bitsOf(family).writable;
    for (int f : kFamilies) {
        if (!(m_flags & bitsOf(f).writable))
            resumeSendSource(f);
    }
    // A retry that is refused again keeps the timer already running, so the limit covers the whole
    // wait. A timeout of 0 gives the packet this one attempt and then expires almost at once.
    if (!m_sendTimer && packet.timeout >= 0)
        setUpSendTimer(packet.timeout);
}

// Here "sent" means that the system took the datagram, or that the filter dropped it. It says
// nothing about arrival at the peer.
void AsyncUdpSocket::reportSentAndContinue()
{
    notifyDelegate([tag = m_currentSend->tag](AsyncUdpSocketDelegate& d, AsyncUdpSocket& s) {
        d.udpSocketDidSendDataWithTag(s, tag);
    });
    endCurrentSend();
    maybeDequeueSend();
}

void AsyncUdpSocket::setUpSendTimer(double timeout)
{
    // Converts seconds to nanoseconds and guards the 64-bit range, which ends near 9.22e18: 1.5
    // seconds becomes 1.5e9, while 1e10 seconds would be 1e19 and turns into "forever".
    double nanoseconds = timeout * 1e9;
    gcd::Time start =
        nanoseconds >= 9e18 ? gcd::kTimeForever : gcd::timeFromNow(static_cast<std::int64_t>(nanoseconds));
    m_sendTimer = gcd::Source::timer(m_socketQueue);
    std::weak_ptr<AsyncUdpSocket> weak = weak_from_this();
    // Holds the socket weakly, since the socket owns the timer. The timer belongs to the packet
    // that is current when it fires, because endCurrentSend() cancels it with each packet.
    m_sendTimer->setEventHandler([weak] {
        auto self = weak.lock();
        if (!self || !self->m_currentSend)
            return;
        self->notifyDelegate([tag = self->m_currentSend->tag, error = sendTimeoutError()](
                                 AsyncUdpSocketDelegate& d, AsyncUdpSocket& s) {
            d.udpSocketDidNotSendDataWithTagDueToError(s, tag, error);
        });
        self->endCurrentSend();
        self->maybeDequeueSend();
    });
    m_sendTimer->setTimer(start, 0);
    m_sendTimer->resume();
}

// The timer and the packet end together, otherwise a timer left over could expire the next packet.
// It does not start that next packet: the callers do so with maybeDequeueSend(), except when
// closing.
void AsyncUdpSocket::endCurrentSend()
{
    if (m_sendTimer) {
        m_sendTimer->cancel();
        m_sendTimer.reset();
    }
    m_currentSend.reset();
}

void AsyncUdpSocket::sendSourceEvent(int family)
{
    m_flags |= bitsOf(family).writable;
    // Retries the packet that was refused. With nothing ready to go the source is suspended
    // instead, as a writable socket would otherwise raise events without end. That also happens at
    // the first event after the last packet has been sent.
    if (m_currentSend && !m_currentSend->isConnect && !m_currentSend->resolveInProgress
        && !m_currentSend->filterInProgress)
        doSend();
    else
        suspendSendSource(family);
}

// ---- Connecting ----

bool AsyncUdpSocket::preConnect(ns::Error& error) const
{
    if (!checkDelegate(error))
        return false;
    // Covers a connect that is only queued, since queueConnect() sets the flag right away.
    if (m_flags & (kConnecting | kConnected)) {
        error = badConfigError("Cannot connect a socket more than once.");
        return false;
    }
    if ((m_config & kIPv4Disabled) && (m_config & kIPv6Disabled)) {
        error = badConfigError(kBothDisabled);
        return false;
    }
    return true;
}

void AsyncUdpSocket::queueConnect(std::shared_ptr<Packet> request)
{
    // Set when the request is queued and not when it is carried out, so that a second connect, a
    // bind or a multicast request is refused in the meantime.
    m_flags |= kConnecting;
    m_sendQueue.push_back(std::move(request));
    maybeDequeueSend();
}

bool AsyncUdpSocket::connectToHost(std::string_view host, std::uint16_t port, ns::ErrorOut errorOut)
{
    ns::Error error;
    bool queued = onSocketQueue([&] {
        if (!preConnect(error))
            return false;
        if (host.empty()) {
            error = badParamError(kNilHost);
            return false;
        }
        // Opens the sockets now, so that a failure reaches the caller as the return value instead
        // of through a later callback.
        if (!ensureSockets(error))
            return false;
        auto request = std::make_shared<Packet>();
        request->isConnect = true;
        request->resolveInProgress = true;
        // The answer comes as a later block on the socket queue, by which time the request has
        // been queued below. If datagrams are still ahead of it, maybeConnect() does nothing yet
        // and dequeueSend() calls it again at the request's turn.
        asyncResolveHost(host, port,
                         [this, request](std::vector<ns::Data> addresses, std::optional<ns::Error> resolveError) {
                             request->resolveInProgress = false;
                             request->resolvedAddresses = std::move(addresses);
                             request->resolveError = std::move(resolveError);
                             maybeConnect();
                         });
        queueConnect(std::move(request));
        return true;
    });
    if (!queued)
        ns::setError(errorOut, error);
    return queued;
}

bool AsyncUdpSocket::connectToAddress(const ns::Data& address, ns::ErrorOut errorOut)
{
    ns::Error error;
    bool queued = onSocketQueue([&] {
        if (!preConnect(error))
            return false;
        if (address.empty()) {
            error = badParamError("The address param is nil. Should be a valid address.");
            return false;
        }
        if (!ensureSockets(error))
            return false;
        auto request = std::make_shared<Packet>();
        request->isConnect = true;
        // A given address takes the same route as a resolved list of one, so the family checks of
        // chooseAddress() apply here too.
        request->resolvedAddresses = { address };
        queueConnect(std::move(request));
        return true;
    });
    if (!queued)
        ns::setError(errorOut, error);
    return queued;
}

// Carries out the connect once the request is current and its host is resolved. These two can
// happen in either order and each calls this method, so the first call returns early and the
// second does the work.
void AsyncUdpSocket::maybeConnect()
{
    if (!m_currentSend || !m_currentSend->isConnect || m_currentSend->resolveInProgress)
        return;
    Packet& request = *m_currentSend;
    std::optional<ns::Error> failure = request.resolveError;
    if (!failure) {
        ns::Data address;
        ns::Error error;
        // On a UDP socket connect() sends nothing. It fixes the peer for later sends and gives the
        // socket a local port, which is why the bound flag is set along with the connected one.
        int family = chooseAddress(request.resolvedAddresses, address, error);
        if (family == 0) {
            failure = error;
        } else if (::connect(side(family).fd, reinterpret_cast<const sockaddr*>(address.data()), lengthOf(family))
                   != 0) {
            failure = errnoError(errno, "Error in connect() function");
        } else {
            int other = otherFamily(family);
            // A connected socket works with one family only. Later code relies on that: the
            // receive path simply takes whichever descriptor is left.
            closeSocket(other);
            m_flags |= bitsOf(other).deactivated | kConnected | kBound;
            m_connected = { address, SocketAddress::host(address), SocketAddress::port(address), family };
            notifyDelegate([address](AsyncUdpSocketDelegate& d, AsyncUdpSocket& s) {
                d.udpSocketDidConnectToAddress(s, address);
            });
        }
    }
    if (failure) {
        notifyDelegate([error = *failure](AsyncUdpSocketDelegate& d, AsyncUdpSocket& s) {
            d.udpSocketDidNotConnect(s, error);
        });
    }
    // Cleared after a failure as well, so that another connect can be tried. The packets queued
    // behind the request continue in both cases.
    m_flags &= ~kConnecting;
    endCurrentSend();
    maybeDequeueSend();
}

// ---- Receiving ----

bool AsyncUdpSocket::receiveOnce(ns::ErrorOut errorOut)
{
    ns::Error error;
    bool started = onSocketQueue([&] { return startReceiving(kReceiveOnce, error); });
    if (!started)
        ns::setError(errorOut, error);
    return started;
}

bool AsyncUdpSocket::beginReceiving(ns::ErrorOut errorOut)
{
    ns::Error error;
    bool started = onSocketQueue([&] { return startReceiving(kReceiveContinuous, error); });
    if (!started)
        ns::setError(errorOut, error);
    return started;
}

bool AsyncUdpSocket::startReceiving(std::uint32_t mode, ns::Error& error)
{
    // The mode is already on, so no further pass is started. Asking for a single receive twice
    // before a datagram arrives still yields one.
    if (m_flags & mode)
        return true;
    if (!(m_flags & kSocketsCreated)) {
        error = badConfigError("Must bind socket before you can receive data. You can do this explicitly via bind, "
                               "or implicitly via connect or by sending data.");
        return false;
    }
    // The two modes exclude each other: the new one replaces the old.
    m_flags = (m_flags & ~(kReceiveOnce | kReceiveContinuous)) | mode;
    // Posted even though this already runs on the socket queue, so that no filter runs inside the
    // caller's own call. Datagrams left over from a pause are picked up by this pass.
    m_socketQueue->async([self = shared_from_this()] { self->doReceive(); });
    return true;
}

void AsyncUdpSocket::pauseReceiving()
{
    onSocketQueueAsync([this] {
        // Stops a running pass at its next round. Only families known to have data are suspended
        // here. A source without data stays on, and its next event finds no mode set and is
        // suspended by receivePass(). Datagrams in the read-ahead are kept for when receiving
        // starts again.
        m_flags &= ~(kReceiveOnce | kReceiveContinuous);
        for (int family : kFamilies) {
            if (side(family).bytesAvailable > 0)
                suspendReceiveSource(family);
        }
    });
}

void AsyncUdpSocket::setReceiveFilter(ReceiveFilter filter, gcd::QueuePtr filterQueue, bool isAsynchronous)
{
    onSocketQueueAsync([this, filter = std::move(filter), filterQueue = std::move(filterQueue), isAsynchronous] {
        m_receiveFilter = filter;
        m_receiveFilterQueue = filter ? filterQueue : nullptr;
        m_receiveFilterAsync = isAsynchronous;
        // Both the watching loop and the reading in place depend on the filter and its queue, so
        // the open sources have to follow the change.
        updateReceiveSources();
    });
}

// When a delegate on the main queue is next after the read (no filter, or
// one that answers at once on the socket queue), the main run loop watches
// for datagrams itself, and a burst wakes one thread, once: the read and the
// filter run there as the socket queue's work while that queue is idle, and
// the batch is handed over on the same thread. Otherwise the reactor
// watches, so that a filter on a queue of its own never waits for main.
ns::RunLoop& AsyncUdpSocket::receiveWatchLoop() const
{
    bool filterInPlace = !m_receiveFilter || (!m_receiveFilterAsync && m_receiveFilterQueue == m_socketQueue);
    bool onMain = filterInPlace && m_delegateQueue && m_delegateQueue->kind() == gcd::Queue::Kind::Main;
    return onMain ? ns::RunLoop::main() : gcd::Reactor::loop();
}

// Applies the two decisions to sources that exist already. setUpSources() makes the same choices
// for new ones, so a change made before the sockets open is not lost.
void AsyncUdpSocket::updateReceiveSources()
{
    for (int family : kFamilies) {
        if (const std::shared_ptr<gcd::Source>& source = side(family).receiveSource) {
            source->setHandlesEventsWhenIdle(receiveNeverWaits());
            source->setWatchLoop(receiveWatchLoop());
        }
    }
}

// Reading waits for no other queue unless a filter must answer at once from
// a queue of its own. Then, while the socket queue is idle, a datagram is
// read where its arrival is seen, which spares a thread hop.
bool AsyncUdpSocket::receiveNeverWaits() const
{
    return !m_receiveFilter || m_receiveFilterAsync || m_receiveFilterQueue == m_socketQueue;
}

// UDP has no end of input: a readiness event always means a datagram waits,
// even an empty one, which the read then takes and drops.
void AsyncUdpSocket::receiveSourceEvent(int family)
{
    // The reported size can be 0 for an empty datagram. Without the minimum of 1 the pass would
    // think nothing waits and leave the datagram there, and the source would fire again at once.
    side(family).bytesAvailable = std::max<unsigned long>(1, side(family).receiveSource->data());
    doReceive();
}

// One pass over what is waiting; what it accepted goes to the delegate
// queue as one task, so a burst costs one hop and one wake-up there.
void AsyncUdpSocket::doReceive()
{
    receivePass();
    flushReceived();
}

void AsyncUdpSocket::receivePass()
{
    for (int read = 0;; ++read) {
        // The mode is read again in each round, because a filter run during the round before may
        // have closed the socket.
        bool wanted = m_flags & (kReceiveOnce | kReceiveContinuous);
        // A single receive must not look at a second datagram while a filter is still judging the
        // first, or two could be accepted. The sources are suspended because the unread data would
        // otherwise keep raising events.
        if (!wanted || ((m_flags & kReceiveOnce) && m_pendingFilterOperations > 0)) {
            for (int family : kFamilies) {
                if (side(family).bytesAvailable > 0)
                    suspendReceiveSource(family);
            }
            return;
        }
        // Everything known to be waiting has been handled, so the sources take over and the next
        // event starts a new pass.
        if (m_ipv4.bytesAvailable == 0 && m_ipv6.bytesAvailable == 0 && !hasReadAhead()) {
            resumeReceiveSource(AF_INET);
            resumeReceiveSource(AF_INET6);
            return;
        }
        // Rounds 0 to 63 handle 64 datagrams, then the pass ends here.
        if (read == kReceiveBatch) {
            resumeReceiveSource(AF_INET);
            resumeReceiveSource(AF_INET6);
            return;
        }
        // The second argument is what is left of the batch. Reads are kept within it, so the
        // read-ahead is empty when the limit ends the pass: after 60 rounds at most 4 more are
        // read. This matters because datagrams held in memory raise no readiness event.
        Received received = receiveDatagram(read == 0, kReceiveBatch - read);
        if (received == Received::Stopped)
            return;
        if (m_flags & kReceiveContinuous)
            continue;
        // Neither mode is on any more, so whatever ended receiving during this round also ends the
        // pass.
        if (!(m_flags & kReceiveOnce))
            return;
        // What happens to a single receive depends on the result. A delivered datagram uses it up.
        // A pending one ends the pass with the mode still on, for asyncFilterAnswered() to settle.
        // An ignored one does not count, and the loop tries the next.
        if (received == Received::Delivered)
            m_flags &= ~kReceiveOnce;
        if (received != Received::Ignored)
            return;
    }
}

bool AsyncUdpSocket::hasReadAhead() const { return m_readAhead && m_readAhead->pending(); }

// Reads what waits on the family whose turn it is into the read-ahead;
// false when the pass has to stop (nothing waits, or the socket closed).
bool AsyncUdpSocket::readIntoReadAhead(bool lookAtBothFamilies, int budget)
{
    int family;
    if (m_flags & kConnected) {
        family = m_ipv4.fd != -1 ? AF_INET : AF_INET6;
    } else {
        // A family's estimate is otherwise refreshed only by its own event
        // or read: look at the other one too at the start of a pass, so
        // that datagrams waiting on both are taken in turns. A pass run in
        // place by the loop that watches both knows what its wait found,
        // which spares a call per datagram.
        for (Side* other : { &m_ipv4, &m_ipv6 }) {
            if (lookAtBothFamilies && other->fd != -1 && other->bytesAvailable == 0) {
                std::optional<bool> seen = ns::WaitReadiness::readable(other->fd);
                other->bytesAvailable = seen ? (*seen ? 1 : 0) : waitingDatagramSize(other->fd);
            }
        }
        // True when exactly one family has data, which then needs no turn-taking.
        if ((m_ipv4.bytesAvailable > 0) != (m_ipv6.bytesAvailable > 0)) {
            family = m_ipv4.bytesAvailable > 0 ? AF_INET : AF_INET6;
        } else {
            // Both have data: take turns, IPv6 first.
            family = m_flags & kReceiveAlternate ? AF_INET : AF_INET6;
            // Flipped at each shared turn: with the bit clear IPv6 is read now and IPv4 next time.
            m_flags ^= kReceiveAlternate;
        }
    }
    Side& s = side(family);
    std::size_t limit = family == AF_INET ? m_max4ReceiveSize : m_max6ReceiveSize;
    // Several at a time only while receiving goes on (a single receive
    // leaves the rest in the socket) and the other family has nothing
    // waiting (else the two take turns).
    int wanted = 1;
    if ((m_flags & kReceiveContinuous) && side(otherFamily(family)).bytesAvailable == 0) {
        // The count is bounded by memory, by the rest of the batch and by 16. A limit of 65535
        // fits 4 times into 262144 bytes, so 4 are read. A limit of 9216 would fit 28 times and is
        // cut to 16, or to 5 if the batch has only 5 left. A limit above 262144 gives 0 and is
        // raised to 1.
        std::size_t fit = kReadTogetherBytes / std::max<std::size_t>(limit, 1);
        wanted = int(std::clamp<std::size_t>(std::min<std::size_t>(fit, std::size_t(std::max(budget, 1))), 1,
                                             kReadTogether));
    }
    int got = m_readAhead->read(s.fd, family, limit, wanted);
    // Saved before other calls can change errno. It is looked at only when the read answered -1.
    int code = errno;
    // A short read found the socket empty; a full one leaves the next read
    // to tell.
    s.bytesAvailable = got == wanted ? 1 : 0;
    // "Nothing there" is an ordinary outcome: the estimate has just become 0, the source is
    // resumed below and the pass stops. Other errors close the socket.
    if (got < 0 && code != EAGAIN && code != EWOULDBLOCK) {
        closeWithError(errnoError(code, "Error in recvmmsg() function"));
        return false;
    }
    if (s.bytesAvailable == 0) {
        // The other family is resumed as well if it is empty, since the pass may stop here without
        // reaching the point in receivePass() that resumes both.
        for (int f : kFamilies) {
            if (side(f).bytesAvailable == 0)
                resumeReceiveSource(f);
        }
    }
    return got > 0;
}

// A pass's reads go on until the system has no more: each datagram is
// read whole into a slot at the size limit, and a receiving socket takes
// what waits on one family up to a batch at a time, so a burst costs a call
// per batch and a lone datagram one call (a read per datagram and one more
// to find the socket empty took two; asking the next size after every read
// and looking at the idle family every time took three).
AsyncUdpSocket::Received AsyncUdpSocket::receiveDatagram(bool lookAtBothFamilies, int budget)
{
    // Made at the first receive, so a socket that only sends does not pay for the slots.
    if (!m_readAhead)
        m_readAhead = std::make_unique<ReadAhead>();
    if (!m_readAhead->pending() && !readIntoReadAhead(lookAtBothFamilies, budget))
        return Received::Stopped;
    ReadAhead::Datagram read = m_readAhead->take();
    // UDP has no end of input: an empty datagram is read and dropped.
    if (read.length == 0)
        return Received::Ignored;
    // Copied out of the slot, because the next read overwrites it while the delegate or a filter
    // may still hold the data.
    ns::Data data(read.bytes, read.bytes + read.length);
    ns::Data address = SocketAddress::data(read.from, std::min<socklen_t>(read.fromLength, sizeof(sockaddr_storage)));
    // Once connected, the system admits only the peer, but datagrams from others that arrived
    // before the connect can still be waiting in the socket.
    if ((m_flags & kConnected) && !SocketAddress::sameEndpoint(address, connectedEndpoint().address))
        return Received::Ignored;
    if (!m_receiveFilter || !m_receiveFilterQueue) {
        deliver(std::move(data), std::move(address), {});
        return Received::Delivered;
    }
    ReceiveFilter filter = m_receiveFilter;
    if (!m_receiveFilterAsync) {
        std::any context;
        bool accepted = false;
        // The pass runs on the socket queue: a filter of that queue answers
        // right here, as sync would find out after a look at the queues.
        if (m_receiveFilterQueue == m_socketQueue)
            accepted = filter(data, address, context);
        else
            m_receiveFilterQueue->sync([&] { accepted = filter(data, address, context); });
        if (!accepted)
            return Received::Ignored;
        deliver(std::move(data), std::move(address), std::move(context));
        return Received::Delivered;
    }
    // Raised before the filter is started and lowered when its answer is back, both on the socket
    // queue. receivePass() uses the count to hold back a single receive.
    ++m_pendingFilterOperations;
    m_receiveFilterQueue->async([self = shared_from_this(), filter = std::move(filter), data = std::move(data),
                                 address = std::move(address)]() mutable {
        std::any context;
        bool accepted = filter(data, address, context);
        // The verdict returns to the socket queue, because the counter, the flags and the list of
        // received datagrams are touched only there.
        self->m_socketQueue->async([self, accepted, data = std::move(data), address = std::move(address),
                                    context = std::move(context)]() mutable {
            self->asyncFilterAnswered(accepted, std::move(data), std::move(address), std::move(context));
        });
    });
    return Received::Pending;
}

// Finishes what receiveDatagram() left pending. An accepted datagram is delivered even if
// receiving was paused meanwhile, since it had already been taken from the socket.
void AsyncUdpSocket::asyncFilterAnswered(bool accepted, ns::Data data, ns::Data address, std::any context)
{
    --m_pendingFilterOperations;
    if (accepted)
        deliver(std::move(data), std::move(address), std::move(context));
    if (!(m_flags & kReceiveOnce)) {
        flushReceived();
        return;
    }
    // Accepting one completes the single receive. After a refusal the search continues with the
    // next datagram, but only when no other filter is still running, so that the last answer
    // restarts it.
    if (accepted)
        m_flags &= ~kReceiveOnce;
    else if (m_pendingFilterOperations == 0)
        receivePass();
    flushReceived();
}

void AsyncUdpSocket::deliver(ns::Data data, ns::Data address, std::any context)
{
    // Only collects. The datagram leaves with the next flushReceived(), so every path that
    // delivers must end in one.
    m_received.push_back({ std::move(data), std::move(address), std::move(context) });
}

// Hands everything collected to the delegate queue as one task, in the order it was accepted.
// notifyDelegate() calls this first, so a close or send callback does not overtake datagrams
// received before it.
void AsyncUdpSocket::flushReceived()
{
    if (m_received.empty())
        return;
    std::shared_ptr<AsyncUdpSocketDelegate> delegate = m_delegate.lock();
    // The list is emptied before the delegate is checked, so without a delegate the datagrams are
    // discarded rather than piling up.
    std::vector<AsyncUdpDatagram> batch = std::exchange(m_received, {});
    if (!delegate || !m_delegateQueue)
        return;
    m_delegateQueue->async(
        [self = shared_from_this(), delegate = std::move(delegate), batch = std::move(batch)]() mutable {
            delegate->udpSocketDidReceiveDatagrams(*self, batch);
        });
}

void AsyncUdpSocket::applicationWillEnterForeground()
{
    onSocketQueueAsync([this] {
        // A source that already runs is left alone. If receiving is paused, the first event
        // suspends the source again, so this does not undo the pause.
        resumeReceiveSource(AF_INET);
        resumeReceiveSource(AF_INET6);
    });
}

// ---- Multicast and broadcast ----

bool AsyncUdpSocket::joinMulticastGroup(std::string_view group, ns::ErrorOut error)
{
    return performMulticastRequest(true, group, {}, error);
}

bool AsyncUdpSocket::joinMulticastGroup(std::string_view group, std::string_view interface, ns::ErrorOut error)
{
    return performMulticastRequest(true, group, interface, error);
}

bool AsyncUdpSocket::leaveMulticastGroup(std::string_view group, ns::ErrorOut error)
{
    return performMulticastRequest(false, group, {}, error);
}

bool AsyncUdpSocket::leaveMulticastGroup(std::string_view group, std::string_view interface, ns::ErrorOut error)
{
    return performMulticastRequest(false, group, interface, error);
}

// A request carried by one family leaves the socket with that family only;
// the other is marked unused so that no send tries it.
bool AsyncUdpSocket::performMulticastRequest(bool join, std::string_view group, std::string_view interface,
                                             ns::ErrorOut errorOut)
{
    ns::Error error;
    bool done = onSocketQueue([&] {
        if (!checkDelegate(error))
            return false;
        // A send or a bind has to come first. An unbound socket has no settled local port on which
        // the group's datagrams could arrive.
        if (!(m_flags & kBound)) {
            error = badConfigError("Must bind a socket before joining a multicast group.");
            return false;
        }
        if (m_flags & (kConnecting | kConnected)) {
            error = badConfigError("Cannot join a multicast group if connected.");
            return false;
        }
        ns::Data group4, group6, interface4, interface6;
        SocketAddress::fromNumericHost(group, 0, &group4, &group6);
        if (group4.empty() && group6.empty()) {
            error = badParamError("Unknown group. Specify valid group IP address.");
            return false;
        }
        SocketAddress::fromInterface(interface, 0, &interface4, &interface6);
        if (interface4.empty() && interface6.empty()) {
            error = badParamError(kUnknownInterface);
            return false;
        }
        int family = 0;
        int result = -1;
        // Socket, group and interface must all be of one family. IPv4 is looked at first, so it
        // wins when both families would match.
        if (m_ipv4.fd != -1 && !group4.empty() && !interface4.empty()) {
            ip_mreq request {};
            request.imr_multiaddr = SocketAddress::ipv4(group4).sin_addr;
            request.imr_interface = SocketAddress::ipv4(interface4).sin_addr;
            family = AF_INET;
            result = setsockopt(m_ipv4.fd, IPPROTO_IP, join ? IP_ADD_MEMBERSHIP : IP_DROP_MEMBERSHIP, &request,
                                sizeof request);
        } else if (m_ipv6.fd != -1 && !group6.empty() && !interface6.empty()) {
            ipv6_mreq request {};
            request.ipv6mr_multiaddr = SocketAddress::ipv6(group6).sin6_addr;
            // An IPv6 membership names its interface by index, whereas the IPv4 one above uses the
            // interface's address.
            request.ipv6mr_interface = SocketAddress::interfaceIndex(interface6);
            family = AF_INET6;
            result = setsockopt(m_ipv6.fd, IPPROTO_IPV6, join ? IPV6_JOIN_GROUP : IPV6_LEAVE_GROUP, &request,
                                sizeof request);
        } else {
            error = badParamError("Socket, group, and interface do not have matching IP versions");
            return false;
        }
        if (result != 0) {
            error = errnoError(errno, "Error in setsockopt() function");
            return false;
        }
        // Applies to leaving a group just as to joining one. A failed request returned above with
        // both sockets untouched.
        closeSocket(otherFamily(family));
        m_flags |= bitsOf(otherFamily(family)).deactivated;
        return true;
    });
    if (!done)
        ns::setError(errorOut, error);
    return done;
}

bool AsyncUdpSocket::enableBroadcast(bool enabled, ns::ErrorOut errorOut)
{
    ns::Error error;
    bool hasError = false;
    bool done = onSocketQueue([&] {
        // Assumes an error until the checks have passed, so that the early returns below need not
        // set the flag themselves.
        hasError = true;
        if (!checkDelegate(error))
            return false;
        if (!ensureSockets(error))
            return false;
        hasError = false;
        // Broadcast exists only in IPv4. Without an IPv4 socket the answer is false, but the
        // caller's error is left unset, which is why the flag is kept apart from the result.
        if (m_ipv4.fd == -1)
            return false;
        int value = enabled ? 1 : 0;
        if (setsockopt(m_ipv4.fd, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) == 0)
            return true;
        error = errnoError(errno, "Error in setsockopt() function");
        hasError = true;
        return false;
    });
    if (hasError)
        ns::setError(errorOut, error);
    return done;
}

// ---- Closing ----

void AsyncUdpSocket::close()
{
    // Waits for the socket queue, so the socket is closed when this returns. The delegate hears of
    // it later, on its own queue.
    onSocketQueue([&] { closeWithError(std::nullopt); });
}

void AsyncUdpSocket::closeAfterSending()
{
    onSocketQueueAsync([this] {
        // dequeueSend() acts on this flag once the queue is empty. With nothing queued or in
        // progress the close happens at once. Otherwise the socket holds a reference to itself, so
        // that the remaining packets go out even if the owner lets go of it. closeWithError()
        // releases that reference.
        m_flags |= kCloseAfterSends;
        if (!m_currentSend && m_sendQueue.empty())
            closeWithError(std::nullopt);
        else
            m_closingSelf = shared_from_this();
    });
}

// ---- Advanced access ----

void AsyncUdpSocket::markSocketQueueTargetQueue(const gcd::QueuePtr& queue) { m_queueMark.mark(queue, this); }

void AsyncUdpSocket::unmarkSocketQueueTargetQueue(const gcd::QueuePtr& queue) { m_queueMark.unmark(queue); }

void AsyncUdpSocket::performBlock(const gcd::Block& block) { onSocketQueue(block); }

int AsyncUdpSocket::socketFD() const
{
    // A descriptor number is dependable only while no close can run in between, which holds on the
    // socket queue alone. Elsewhere the answer is -1, so callers go through performBlock(). With
    // two sockets open the IPv4 one is returned.
    if (!isOnSocketQueue())
        return -1;
    return m_ipv4.fd != -1 ? m_ipv4.fd : m_ipv6.fd;
}

int AsyncUdpSocket::socket4FD() const { return isOnSocketQueue() ? m_ipv4.fd : -1; }

std::shared_ptr<net::InputStream> AsyncUdpSocket::readStream()
{
    ns::Error error;
    // Answers nullptr away from the socket queue and when no socket is open. The reason is not
    // passed on to the caller.
    if (!isOnSocketQueue() || !createReadAndWriteStreams(error))
        return nullptr;
    return m_ipv4.readStream ? m_ipv4.readStream : m_ipv6.readStream;
}

std::shared_ptr<net::OutputStream> AsyncUdpSocket::writeStream()
{
    ns::Error error;
    if (!isOnSocketQueue() || !createReadAndWriteStreams(error))
        return nullptr;
    return m_ipv4.writeStream ? m_ipv4.writeStream : m_ipv6.writeStream;
}

bool AsyncUdpSocket::createReadAndWriteStreams(ns::Error& error)
{
    // Streams are made in pairs for each open family, so finding a read stream means the write
    // streams exist too. Later calls return the same objects until closeStreams() drops them.
    if (m_ipv4.readStream || m_ipv6.readStream)
        return true;
    if (m_ipv4.fd == -1 && m_ipv6.fd == -1) {
        error = otherError("Cannot create streams without a file descriptor");
        return false;
    }
    for (int family : kFamilies) {
        Side& s = side(family);
        if (s.fd == -1)
            continue;
        s.readStream = std::make_shared<SocketReadStream>(s.fd);
        s.writeStream = std::make_shared<SocketWriteStream>(s.fd);
    }
    return true;
}

void AsyncUdpSocket::closeStreams(Side& s)
{
    // A stream kept by its caller must not go on using a descriptor number
    // that another file may get next.
    if (s.readStream)
        s.readStream->close();
    if (s.writeStream)
        s.writeStream->close();
    s.readStream.reset();
    s.writeStream.reset();
}

int AsyncUdpSocket::socket6FD() const { return isOnSocketQueue() ? m_ipv6.fd : -1; }
