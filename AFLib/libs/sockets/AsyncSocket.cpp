/*
 * Runs a stream socket, listening or connected, as a state machine on one socket queue. Public
 * methods bring their work to that queue, dispatch sources report readiness there, and results go
 * to the delegate on its own queue. Reads and writes wait as packets in two queues with one
 * current packet each; received bytes go straight into a read's buffer or through a read-ahead,
 * and under TLS an engine decrypts them into that read-ahead. m_flags holds the phase,
 * m_connectIndex voids late connect results, and closeWithError takes everything down together.
 */
#include "AFLib/libs/sockets/AsyncSocket.h"

#include "AFLib/libs/sockets/SocketReadStream.h"
#include "AFLib/libs/sockets/SocketWriteStream.h"

#include "platform/dispatch/Source.h"
#include "platform/foundation/Bundle.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string_view>

// What the time-out of a read or a write works on.
struct AsyncSocket::TransferPacket {
    // Counts from the packet's own first byte, so a read's startOffset is not included.
    std::size_t bytesDone { 0 };
    // In seconds; a negative value means no limit, since setUpTimer then makes no timer.
    double timeout { -1 };
    long tag { 0 };
};

struct AsyncSocket::ReadPacket : TransferPacket {
    // Shared with the caller when the caller supplied it, so its size and contents can be seen
    // from both sides.
    std::shared_ptr<ns::Data> buffer;
    // Where the packet's first byte goes in the buffer; what lies before it belongs to the caller
    // and stays untouched.
    std::size_t startOffset { 0 };
    // Zero means no limit for a read of whatever is available. A terminator read with zero here
    // uses the socket's read-ahead limit.
    std::size_t maxLength { 0 };
    // Above zero for a read of an exact length. Together with term it tells the kinds of read
    // apart: term filled, readLength set, or neither for whatever is available.
    std::size_t readLength { 0 };
    ns::Data term;
    bool bufferOwner { true };
    // The size the caller's buffer came with. Completion may cut the buffer back after growing it,
    // but not below this.
    std::size_t originalBufferLength { 0 };
    std::shared_ptr<AsyncSocketTLSSettings> tls;  // the TLS marker

    // A caller's buffer is filled from `offset`; without one the packet
    // owns a new buffer.
    void attach(std::shared_ptr<ns::Data> callerBuffer, std::size_t offset)
    {
        bufferOwner = !callerBuffer;
        if (callerBuffer) {
            originalBufferLength = callerBuffer->size();
            startOffset = offset;
            buffer = std::move(callerBuffer);
        } else {
            buffer = std::make_shared<ns::Data>();
        }
    }

    // Makes room for `count` more bytes after those already read.
    std::uint8_t* writePosition(std::size_t count)
    {
        // Grows the buffer but does not shrink it. With startOffset 10, bytesDone 5 and count 20
        // the buffer becomes at least 35 bytes long and the pointer is at byte 15. A later resize
        // may move the storage, so the pointer must be used before the next call.
        if (buffer->size() < startOffset + bytesDone + count)
            buffer->resize(startOffset + bytesDone + count);
        return buffer->data() + startOffset + bytesDone;
    }
};

struct AsyncSocket::WritePacket : TransferPacket {
    ns::Data buffer;
    std::shared_ptr<AsyncSocketTLSSettings> tls;  // the TLS marker
};

namespace {

// Bits of m_flags. closeWithError clears them all at once, so a socket that is used again inherits
// nothing from its last connection.
enum Flag : std::uint32_t {
    // Set while listening, looking up, connecting or connected; kConnected is added once there is
    // a peer to exchange bytes with.
    kStarted = 0x1,
    kConnected = 0x2,
    kForbidReadsWrites = 0x4,
    // This bit and the next hold a transfer still while the delegate decides whether to extend its
    // time-out.
    kReadsPaused = 0x8,
    kWritesPaused = 0x10,
    kDisconnectAfterReads = 0x20,
    kDisconnectAfterWrites = 0x40,
    // The last known answer to whether the descriptor takes bytes: set by the write source's
    // event, cleared when a send took less than it was offered.
    kCanAcceptBytes = 0x80,
    // This bit and the next mirror the state of the dispatch sources, whose suspends and resumes
    // have to balance.
    kReadSourceSuspended = 0x100,
    kWriteSourceSuspended = 0x200,
    // Stays set until the socket closes, so a second startTLS on the same connection is ignored.
    kQueuedTLS = 0x400,
    kStartingReadTLS = 0x800,
    kStartingWriteTLS = 0x1000,
    kSecure = 0x2000,
    // The peer has sent its last byte, though buffered bytes may still be waiting for a read.
    // kReadStreamClosed is set later, when the delegate has been told and the write side stays
    // open.
    kReadEOF = 0x4000,
    kReadStreamClosed = 0x8000,
};

// Bits of m_config. Each one is named for the opposite of what its public getter asks, so a clear
// bit reads as true there.
enum Config : std::uint16_t {
    kIPv4Disabled = 0x1,
    kIPv6Disabled = 0x2,
    kPreferIPv6 = 0x4,
    kAllowHalfDuplex = 0x8,
};

constexpr const char* kUnknownInterface =
    "Unknown interface. Specify valid interface by name (e.g. \"en1\") or IP address.";
constexpr const char* kBothDisabled = "Both IPv4 and IPv6 have been disabled. Must enable at least one protocol first.";

// Any family but AF_INET gets the IPv6 length, so callers must pass one of the two.
socklen_t lengthOf(int family) { return family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6); }

ns::Error socketError(long code, std::string message)
{
    return ns::Error::make(AsyncSocket::kErrorDomain, code, std::move(message));
}
ns::Error badConfigError(std::string message) { return socketError(AsyncSocket::kBadConfigError, std::move(message)); }
ns::Error badParamError(std::string message) { return socketError(AsyncSocket::kBadParamError, std::move(message)); }
ns::Error otherError(std::string message) { return socketError(AsyncSocket::kOtherError, std::move(message)); }
ns::Error localizedError(long code, const char* key, const char* text)
{
    return socketError(code, ns::Bundle::main().localizedString(key, text, "AsyncSocket"));
}
ns::Error connectTimeoutError()
{
    return localizedError(AsyncSocket::kConnectTimeoutError, "AsyncSocketConnectTimeoutError",
                          "Attempt to connect to host timed out");
}
ns::Error readTimeoutError()
{
    return localizedError(AsyncSocket::kReadTimeoutError, "AsyncSocketReadTimeoutError", "Read operation timed out");
}
ns::Error writeTimeoutError()
{
    return localizedError(AsyncSocket::kWriteTimeoutError, "AsyncSocketWriteTimeoutError",
                          "Write operation timed out");
}
ns::Error readMaxedOutError()
{
    return localizedError(AsyncSocket::kReadMaxedOutError, "AsyncSocketReadMaxedOutError",
                          "Read operation reached set maximum length");
}
ns::Error connectionClosedError()
{
    return localizedError(AsyncSocket::kClosedError, "AsyncSocketClosedError", "Socket closed by remote peer");
}
// The code arrives by value, so a caller that passes errno has it captured before a later call can
// change it.
ns::Error errnoError(int code, const char* reason)
{
    return ns::Error::make(ns::Error::kPOSIXDomain, code, std::strerror(code), reason);
}

bool setNonBlocking(int fd)
{
    // The present flags are read first and kept; setting O_NONBLOCK alone would clear the others.
    int flags = fcntl(fd, F_GETFL);
    return flags != -1 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) != -1;
}

// The port is stored in network byte order inside the raw address. Data of another family is left
// unchanged.
void setPort(ns::Data& address, std::uint16_t port)
{
    if (SocketAddress::family(address) == AF_INET)
        reinterpret_cast<sockaddr_in*>(address.data())->sin_port = htons(port);
    else if (SocketAddress::family(address) == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(address.data())->sin6_port = htons(port);
}

ns::Data socketName(int fd, bool peer)
{
    // No descriptor and a failed query both give empty data, for instance when the peer of a
    // listening socket is asked for.
    if (fd == -1)
        return {};
    sockaddr_storage storage {};
    socklen_t length = sizeof storage;
    auto* address = reinterpret_cast<sockaddr*>(&storage);
    if ((peer ? getpeername(fd, address, &length) : getsockname(fd, address, &length)) == -1)
        return {};
    return SocketAddress::data(address, length);
}

// A transfer's share done, its figures (zeros without a transfer) in the
// pointers given; NaN without a transfer.
double progressOf(bool current, long tagOf, std::size_t doneOf, std::size_t totalOf, long* tag, std::size_t* bytesDone,
    std::size_t* total)
{
    if (tag)
        *tag = tagOf;
    if (bytesDone)
        *bytesDone = doneOf;
    if (total)
        *total = totalOf;
    // NaN marks the absence of a transfer. A total of zero gives 1.0 rather than dividing zero by
    // zero, and that is what a terminator read or a read of whatever is available reports, since
    // neither has a length. 300 of 1200 bytes give 0.25.
    if (!current)
        return std::numeric_limits<double>::quiet_NaN();
    return totalOf == 0 ? 1.0 : double(doneOf) / double(totalOf);
}

// The time is turned into nanoseconds, so 2.5 seconds become 2500000000. The caller has to keep
// the returned pointer, because that is what it later passes to cancelSource to stop the timer.
std::shared_ptr<gcd::Source> oneShotTimer(const gcd::QueuePtr& queue, double seconds, gcd::Block handler)
{
    std::shared_ptr<gcd::Source> timer = gcd::Source::timer(queue);
    timer->setEventHandler(std::move(handler));
    timer->setTimer(gcd::timeFromNow(static_cast<std::int64_t>(seconds * 1e9)), 0);
    timer->resume();
    return timer;
}

// Clears the caller's own pointer, so cancelling twice does nothing the second time. It does not
// resume a source, so the suspended read and write sources are handled separately in
// closeWithError.
void cancelSource(std::shared_ptr<gcd::Source>& source)
{
    if (source) {
        source->cancel();
        source.reset();
    }
}

}  // namespace

// ---- Creation and teardown ----

std::shared_ptr<AsyncSocket> AsyncSocket::create(std::weak_ptr<AsyncSocketDelegate> delegate,
                                                 gcd::QueuePtr delegateQueue, gcd::QueuePtr socketQueue)
{
    std::shared_ptr<AsyncSocket> sock(
        new AsyncSocket(std::move(delegate), std::move(delegateQueue), std::move(socketQueue)));
    // isOnSocketQueue answers from this mark, so it has to be in place before the socket is handed
    // out.
    sock->m_queueMark.mark(sock->m_socketQueue, sock.get());
    return sock;
}

// Without a queue the socket makes a serial one of its own. A queue given by the caller must run
// one block at a time too, because the methods here change the state without locking it.
AsyncSocket::AsyncSocket(std::weak_ptr<AsyncSocketDelegate> delegate, gcd::QueuePtr delegateQueue,
                         gcd::QueuePtr socketQueue)
    : m_delegate(std::move(delegate))
    , m_delegateQueue(std::move(delegateQueue))
    , m_socketQueue(socketQueue ? std::move(socketQueue) : gcd::Queue::serial("AsyncSocket"))
{
}

// Closes with notify off, because a notice needs shared_from_this, which no longer works once
// destruction has begun. The delegate therefore hears nothing of this close.
AsyncSocket::~AsyncSocket()
{
    // Every block that touches the socket holds a reference to it, so none
    // runs now and the close can happen right here.
    closeWithError(std::nullopt, false);
    m_queueMark.unmark(m_socketQueue);
}

// ---- Running on the socket queue ----

bool AsyncSocket::isOnSocketQueue() const { return m_queueMark.isCurrent(); }

// Hands back the work's result, so the caller waits for it. That is why the callers can capture
// locals by reference and fill them in from inside the block.
template <typename Work>
auto AsyncSocket::onSocketQueue(Work&& work) const
{
    return m_queueMark.run(m_socketQueue, std::forward<Work>(work));
}

// The reference passed along keeps the socket alive until the work has run, which is why the
// blocks given here may capture a plain `this`.
void AsyncSocket::onSocketQueueAsync(gcd::Block work)
{
    m_queueMark.post(m_socketQueue, shared_from_this(), std::move(work));
}

template <typename Call>
void AsyncSocket::notifyDelegate(Call call)
{
    flushReadDeliveries();  // keeps the delegate's order
    std::shared_ptr<AsyncSocketDelegate> delegate = m_delegate.lock();
    if (!delegate || !m_delegateQueue)
        return;
    // Both the delegate and the socket are held until the call is made. The delegate and its queue
    // are read now, so a change of delegate does not redirect notices that are already queued.
    m_delegateQueue->async([self = shared_from_this(), delegate = std::move(delegate), call = std::move(call)] {
        call(*delegate, *self);
    });
}

void AsyncSocket::markSocketQueueTargetQueue(const gcd::QueuePtr& queue) { m_queueMark.mark(queue, this); }

void AsyncSocket::unmarkSocketQueueTargetQueue(const gcd::QueuePtr& queue) { m_queueMark.unmark(queue); }

void AsyncSocket::performBlock(const gcd::Block& block) { onSocketQueue(block); }

// The descriptors are given out on the socket queue alone, as inside performBlock, because
// elsewhere the socket could close while the number is in use. Other callers get -1.
int AsyncSocket::socketFD() const { return isOnSocketQueue() ? connectedFD() : -1; }
int AsyncSocket::socket4FD() const { return isOnSocketQueue() ? m_socket4FD : -1; }
int AsyncSocket::socket6FD() const { return isOnSocketQueue() ? m_socket6FD : -1; }
ssl_st* AsyncSocket::sslContext() const { return isOnSocketQueue() && m_tls ? m_tls->session() : nullptr; }

std::shared_ptr<net::InputStream> AsyncSocket::readStream()
{
    return isOnSocketQueue() && createReadAndWriteStream() ? m_readStream : nullptr;
}

std::shared_ptr<net::OutputStream> AsyncSocket::writeStream()
{
    return isOnSocketQueue() && createReadAndWriteStream() ? m_writeStream : nullptr;
}

bool AsyncSocket::createReadAndWriteStream()
{
    // One pair serves the whole connection: later calls return the streams already made, until
    // closeWithError drops them.
    if (m_readStream || m_writeStream)
        return true;
    int fd = m_socket6FD != -1 ? m_socket6FD : m_socket4FD;
    // A listening or still connecting socket has a descriptor too, but no bytes to stream, so
    // kConnected is required as well.
    if (fd == -1 || !(m_flags & kConnected))
        return false;
    m_readStream = std::make_shared<SocketReadStream>(fd);
    m_writeStream = std::make_shared<SocketWriteStream>(fd);
    return true;
}

bool AsyncSocket::enableBackgroundingOnSocketWithCaveat(bool caveat)
{
    if (!isOnSocketQueue() || !createReadAndWriteStream())
        return false;
    // With `caveat` true the streams are created but left unopened, and the call still succeeds.
    if (!caveat) {
        m_readStream->open();
        m_writeStream->open();
    }
    return true;
}

bool AsyncSocket::getHost(std::string* host, std::uint16_t* port, const ns::Data& address)
{
    // An address that is neither IPv4 nor IPv6 leaves both outputs untouched, so they mean
    // something only after a true result.
    if (SocketAddress::family(address) == 0)
        return false;
    if (host)
        *host = SocketAddress::host(address);
    if (port)
        *port = SocketAddress::port(address);
    return true;
}

// ---- Delegate and configuration ----

std::shared_ptr<AsyncSocketDelegate> AsyncSocket::delegate() const
{
    return onSocketQueue([&] { return m_delegate.lock(); });
}

gcd::QueuePtr AsyncSocket::delegateQueue() const
{
    return onSocketQueue([&] { return m_delegateQueue; });
}

void AsyncSocket::getDelegate(std::shared_ptr<AsyncSocketDelegate>* delegate, gcd::QueuePtr* delegateQueue) const
{
    // Both are read in one block, so the pair belongs together even if another thread is replacing
    // them.
    onSocketQueue([&] {
        if (delegate)
            *delegate = m_delegate.lock();
        if (delegateQueue)
            *delegateQueue = m_delegateQueue;
    });
}

void AsyncSocket::setDelegate(std::weak_ptr<AsyncSocketDelegate> delegate, bool synchronously)
{
    auto work = [this, delegate = std::move(delegate)] { m_delegate = delegate; };
    synchronously ? onSocketQueue(work) : onSocketQueueAsync(work);
}

void AsyncSocket::setDelegateQueue(gcd::QueuePtr delegateQueue, bool synchronously)
{
    auto work = [this, delegateQueue = std::move(delegateQueue)] { m_delegateQueue = delegateQueue; };
    synchronously ? onSocketQueue(work) : onSocketQueueAsync(work);
}

void AsyncSocket::setDelegate(std::weak_ptr<AsyncSocketDelegate> delegate, gcd::QueuePtr delegateQueue,
                              bool synchronously)
{
    // Both change in one block, so no notice can pair the new delegate with the old queue.
    auto work = [this, delegate = std::move(delegate), delegateQueue = std::move(delegateQueue)] {
        m_delegate = delegate;
        m_delegateQueue = delegateQueue;
    };
    synchronously ? onSocketQueue(work) : onSocketQueueAsync(work);
}

// Defines the getter and setter for one bit of m_config. enabledWhenSet names the bit state that
// means true; it is false in the uses below, so setIPv4Enabled(false) sets kIPv4Disabled and
// isIPv4Enabled() then compares true with false and returns false. The getter waits for its
// answer, while the setter posts its change and returns.
#define CONFIG_BIT(getter, setter, bit, enabledWhenSet)                                                              \
    bool AsyncSocket::getter() const                                                                                 \
    {                                                                                                                \
        return onSocketQueue([&] { return bool(m_config & bit) == enabledWhenSet; });                                \
    }                                                                                                                \
    void AsyncSocket::setter(bool value)                                                                             \
    {                                                                                                                \
        onSocketQueueAsync([this, value] {                                                                           \
            if (value == enabledWhenSet)                                                                             \
                m_config |= bit;                                                                                     \
            else                                                                                                     \
                m_config &= ~bit;                                                                                    \
        });                                                                                                          \
    }
CONFIG_BIT(isIPv4Enabled, setIPv4Enabled, kIPv4Disabled, false)
CONFIG_BIT(isIPv6Enabled, setIPv6Enabled, kIPv6Disabled, false)
CONFIG_BIT(isIPv4PreferredOverIPv6, setPreferIPv4OverIPv6, kPreferIPv6, false)
CONFIG_BIT(autoDisconnectOnClosedReadStream, setAutoDisconnectOnClosedReadStream, kAllowHalfDuplex, false)
#undef CONFIG_BIT

std::size_t AsyncSocket::readAheadLimit() const
{
    return onSocketQueue([&] { return m_readAheadLimit; });
}

void AsyncSocket::setReadAheadLimit(std::size_t bytes)
{
    // Never less than 1: with a limit of 0 a terminator read without a maximum of its own would
    // have no room and fail at its first bytes.
    onSocketQueueAsync([this, bytes] { m_readAheadLimit = std::max<std::size_t>(bytes, 1); });
}

void AsyncSocket::setLookupQueue(gcd::QueuePtr queue)
{
    onSocketQueue([&] { m_lookupQueue = std::move(queue); });
}

std::any AsyncSocket::userData() const
{
    return onSocketQueue([&] { return m_userData; });
}

void AsyncSocket::setUserData(std::any userData)
{
    onSocketQueueAsync([this, userData = std::move(userData)] { m_userData = userData; });
}

// ---- State ----

bool AsyncSocket::isDisconnected() const
{
    // Goes by kStarted, so a socket that is listening or still connecting does not count as
    // disconnected.
    return onSocketQueue([&] { return !(m_flags & kStarted); });
}
bool AsyncSocket::isConnected() const
{
    return onSocketQueue([&] { return bool(m_flags & kConnected); });
}
bool AsyncSocket::isSecure() const
{
    return onSocketQueue([&] { return bool(m_flags & kSecure); });
}
bool AsyncSocket::isIPv4() const
{
    return onSocketQueue([&] { return m_socket4FD != -1; });
}
bool AsyncSocket::isIPv6() const
{
    return onSocketQueue([&] { return m_socket6FD != -1; });
}
ns::Data AsyncSocket::connectedAddress() const
{
    return onSocketQueue([&] { return socketName(connectedFD(), true); });
}
ns::Data AsyncSocket::localAddress() const
{
    return onSocketQueue([&] { return socketName(connectedFD(), false); });
}
ns::Data AsyncSocket::familyAddress(int family, bool peer) const
{
    // A listener may hold an IPv4 and an IPv6 descriptor at once, so the caller names the family.
    // A family without a descriptor gives empty data.
    return onSocketQueue([&] { return socketName(family == AF_INET ? m_socket4FD : m_socket6FD, peer); });
}
std::string AsyncSocket::connectedHost4() const { return SocketAddress::host(familyAddress(AF_INET, true)); }
std::string AsyncSocket::connectedHost6() const { return SocketAddress::host(familyAddress(AF_INET6, true)); }
std::uint16_t AsyncSocket::connectedPort4() const { return SocketAddress::port(familyAddress(AF_INET, true)); }
std::uint16_t AsyncSocket::connectedPort6() const { return SocketAddress::port(familyAddress(AF_INET6, true)); }
std::string AsyncSocket::localHost4() const { return SocketAddress::host(familyAddress(AF_INET, false)); }
std::string AsyncSocket::localHost6() const { return SocketAddress::host(familyAddress(AF_INET6, false)); }
std::uint16_t AsyncSocket::localPort4() const { return SocketAddress::port(familyAddress(AF_INET, false)); }
std::uint16_t AsyncSocket::localPort6() const { return SocketAddress::port(familyAddress(AF_INET6, false)); }
std::string AsyncSocket::connectedHost() const { return SocketAddress::host(connectedAddress()); }
std::uint16_t AsyncSocket::connectedPort() const { return SocketAddress::port(connectedAddress()); }
std::string AsyncSocket::localHost() const { return SocketAddress::host(localAddress()); }
std::uint16_t AsyncSocket::localPort() const { return SocketAddress::port(localAddress()); }
std::size_t AsyncSocket::readAheadCapacity() const
{
    return onSocketQueue([&] { return m_preBuffer.capacity(); });
}

// ---- Listening ----

bool AsyncSocket::checkDelegate(const char* action, ns::Error& error) const
{
    // Accepted sockets and connect results reach the application through the delegate on its
    // queue, so neither kind of start is allowed without both.
    if (m_delegate.expired()) {
        error = badConfigError(std::string("Attempting to ") + action + " without a delegate. Set a delegate first.");
        return false;
    }
    if (!m_delegateQueue) {
        error = badConfigError(std::string("Attempting to ") + action +
                               " without a delegate queue. Set a delegate queue first.");
        return false;
    }
    return true;
}

bool AsyncSocket::acceptOnPort(std::uint16_t port, ns::ErrorOut error) { return acceptOnInterface({}, port, error); }

bool AsyncSocket::acceptOnInterface(std::string_view interface, std::uint16_t port, ns::ErrorOut errorOut)
{
    ns::Error error;
    bool started = onSocketQueue([&] {
        if (!checkDelegate("accept", error))
            return false;
        if ((m_config & kIPv4Disabled) && (m_config & kIPv6Disabled)) {
            error = badConfigError(kBothDisabled);
            return false;
        }
        // One object is either a listener or a connection, and one start at a time. The test comes
        // before the queues are cleared, so a refused call does not lose the packets of a running
        // connection.
        if (m_flags & kStarted) {
            error = badConfigError(
                "Attempting to accept while connected or accepting connections. Disconnect first.");
            return false;
        }
        m_readQueue.clear();
        m_writeQueue.clear();
        ns::Data address4, address6;
        SocketAddress::fromInterface(interface, port, &address4, &address6);
        if (address4.empty() && address6.empty()) {
            error = badParamError(kUnknownInterface);
            return false;
        }
        if ((m_config & kIPv4Disabled) && address6.empty()) {
            error = badParamError("IPv4 has been disabled and specified interface doesn't support IPv6.");
            return false;
        }
        if ((m_config & kIPv6Disabled) && address4.empty()) {
            error = badParamError("IPv6 has been disabled and specified interface doesn't support IPv4.");
            return false;
        }
        // A family takes part when it is enabled and the interface has an address for it. The
        // checks above have made sure that at least one does.
        bool use4 = !(m_config & kIPv4Disabled) && !address4.empty();
        bool use6 = !(m_config & kIPv6Disabled) && !address6.empty();
        if (use4 && !openListener(AF_INET, address4, error))
            return false;
        // With port 0 the system picks the port at the IPv4 bind; if that is 50321, the IPv6
        // address is given 50321 as well before its own bind. This is why the IPv4 listener opens
        // first.
        if (use6) {
            // Both families listen on the port the IPv4 listener was given.
            if (use4 && SocketAddress::port(address6) == 0)
                setPort(address6, SocketAddress::port(socketName(m_socket4FD, false)));
            if (!openListener(AF_INET6, address6, error)) {
                // Takes back the IPv4 listener, so that a failed call leaves nothing listening.
                // The source's cancel handler closes the descriptor, so here only its number is
                // dropped.
                cancelSource(m_accept4Source);
                m_socket4FD = -1;
                return false;
            }
        }
        // Set last, so a failure above leaves the socket free for another attempt.
        m_flags |= kStarted;
        return true;
    });
    if (!started && errorOut)
        *errorOut = error;
    return started;
}

bool AsyncSocket::openListener(int family, const ns::Data& address, ns::Error& error)
{
    int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd == -1) {
        error = errnoError(errno, "Error in socket() function");
        return false;
    }
    // The error is built before the close, since close may change errno.
    auto fail = [&](const char* reason) {
        error = errnoError(errno, reason);
        ::close(fd);
        return false;
    };
    if (!setNonBlocking(fd))
        return fail("Error enabling non-blocking IO on socket (fcntl)");
    int on = 1;
    // Allows the bind while connections of an earlier listener on the same port still linger in
    // the kernel.
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == -1)
        return fail("Error enabling address reuse (setsockopt)");
    // Linux would otherwise let the IPv6 listener take the IPv4 port too, and
    // the second bind on the shared port would fail.
    if (family == AF_INET6 && setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) == -1)
        return fail("Error enabling IPv6-only mode (setsockopt)");
    if (::bind(fd, reinterpret_cast<const sockaddr*>(address.data()), lengthOf(family)) == -1)
        return fail("Error in bind() function");
    if (::listen(fd, 1024) == -1)
        return fail("Error in listen() function");
    std::shared_ptr<gcd::Source> source = gcd::Source::read(fd, m_socketQueue);
    if (!source) {
        ::close(fd);
        error = otherError("Error watching the socket for readiness");
        return false;
    }
    std::weak_ptr<AsyncSocket> weak = weak_from_this();
    gcd::Source* raw = source.get();
    // The handler holds the socket weakly, so listening does not keep it alive, and the source by
    // raw pointer, because a shared pointer inside its own handler would keep the source alive for
    // good.
    source->setEventHandler([weak, raw, fd, family] {
        auto self = weak.lock();
        unsigned long pending = raw->data();
        // The event's count is how many connections are waiting. The loop takes up to that many
        // and stops early once doAccept returns false, so one event can serve several clients.
        for (unsigned long i = 0; self && i < pending && self->doAccept(fd, family); ++i) {
        }
    });
    // From here the descriptor belongs to the source: cancelling closes it, after the source has
    // stopped watching it.
    source->setCancelHandler([fd] { ::close(fd); });
    source->resume();
    (family == AF_INET ? m_accept4Source : m_accept6Source) = std::move(source);
    (family == AF_INET ? m_socket4FD : m_socket6FD) = fd;
    return true;
}

bool AsyncSocket::doAccept(int listenFD, int family)
{
    sockaddr_storage storage {};
    socklen_t length = lengthOf(family);
    // accept4 sets close-on-exec in the same step, so a process started at that moment by another
    // thread does not inherit the connection.
    int fd = ::accept4(listenFD, reinterpret_cast<sockaddr*>(&storage), &length, SOCK_CLOEXEC);
    if (fd == -1)
        return false;
    if (!setNonBlocking(fd)) {
        ::close(fd);
        return false;
    }
    ns::Data peer = SocketAddress::data(&storage, length);
    std::shared_ptr<AsyncSocketDelegate> delegate = m_delegate.lock();
    // The connection is closed but the result is true, so the accept loop goes on and clears the
    // remaining waiting connections too.
    if (!m_delegateQueue || !delegate) {
        ::close(fd);  // nobody would own it
        return true;
    }
    // The rest runs on the delegate's queue, because the delegate first chooses the new socket's
    // queue; for a null one the constructor makes its own. The listener's delegate and delegate
    // queue become the child's.
    m_delegateQueue->async([self = shared_from_this(), delegate, delegateQueue = m_delegateQueue, fd, family, peer] {
        gcd::QueuePtr childQueue = delegate->newSocketQueueForConnectionFromAddress(peer, *self);
        std::shared_ptr<AsyncSocket> child = create(delegate, delegateQueue, childQueue);
        (family == AF_INET ? child->m_socket4FD : child->m_socket6FD) = fd;
        // Written without going through the child's queue, which is possible because nobody else
        // knows the child yet. The flags start it as connected, skipping the connect steps.
        child->m_flags = kStarted | kConnected;
        // Queued before the delegate hears of the child, so the sources exist by the time a read
        // or write that the delegate issues gets its turn.
        child->m_socketQueue->async([child] { child->setUpReadAndWriteSources(); });
        delegate->socketDidAcceptNewSocket(*self, child);
    });
    return true;
}

// ---- Connecting ----

bool AsyncSocket::preConnect(std::string_view interface, ns::Error& error)
{
    // The checks shared by both ways of connecting. On success the socket is still not started:
    // the caller sets kStarted itself.
    if (!checkDelegate("connect", error))
        return false;
    if (m_flags & kStarted) {
        error = badConfigError("Attempting to connect while connected or accepting connections. Disconnect first.");
        return false;
    }
    if ((m_config & kIPv4Disabled) && (m_config & kIPv6Disabled)) {
        error = badConfigError(kBothDisabled);
        return false;
    }
    // Cleared even when no interface is named, so that an address from an earlier attempt is not
    // bound again.
    m_connectInterface4.clear();
    m_connectInterface6.clear();
    if (!interface.empty()) {
        ns::Data address4, address6;
        // Port 0 leaves the choice of the local port to the system unless the interface text
        // brings one.
        SocketAddress::fromInterface(interface, 0, &address4, &address6);
        if (address4.empty() && address6.empty()) {
            error = badParamError(kUnknownInterface);
            return false;
        }
        if ((m_config & kIPv4Disabled) && address6.empty()) {
            error = badParamError("IPv4 has been disabled and specified interface doesn't support IPv6.");
            return false;
        }
        if ((m_config & kIPv6Disabled) && address4.empty()) {
            error = badParamError("IPv6 has been disabled and specified interface doesn't support IPv4.");
            return false;
        }
        m_connectInterface4 = std::move(address4);
        m_connectInterface6 = std::move(address6);
    }
    m_readQueue.clear();
    m_writeQueue.clear();
    return true;
}

bool AsyncSocket::connectToHost(std::string_view host, std::uint16_t port, std::string_view interface, double timeout,
                                ns::ErrorOut errorOut)
{
    ns::Error error;
    bool started = onSocketQueue([&] {
        if (host.empty()) {
            error = badParamError(
                "Invalid host parameter (nil or \"\"). Should be a domain name or IP address string.");
            return false;
        }
        if (!preConnect(interface, error))
            return false;
        // Set before the lookup begins, so that a second connect is refused meanwhile, disconnect
        // works, and reads and writes may already be queued.
        m_flags |= kStarted;
        m_connectHost = host;
        // The attempt's number goes with the lookup. A time-out, a success or a close raises
        // m_connectIndex, and a result that comes back with the old number is ignored.
        int index = m_connectIndex;
        gcd::QueuePtr lookupQueue = m_lookupQueue ? m_lookupQueue : gcd::Queue::global();
        // Resolving a name can block, so it happens off the socket queue. The host is copied into
        // a string, because the caller's view may be gone by the time the block runs.
        lookupQueue->async([self = shared_from_this(), host = std::string(host), port, index] {
            std::optional<ns::Error> lookupError;
            std::vector<ns::Data> addresses = SocketAddress::resolve(host, port, &lookupError);
            self->m_socketQueue->async([self, index, addresses = std::move(addresses), lookupError]() mutable {
                if (index != self->m_connectIndex)
                    return;
                if (lookupError) {
                    self->endConnectTimeout();
                    self->closeWithError(*lookupError);
                    return;
                }
                self->lookupDidSucceed(index, std::move(addresses));
            });
        });
        // Starting the timer after queueing the lookup loses nothing, since the lookup's result
        // has to wait for this block to leave the socket queue.
        startConnectTimeout(timeout);
        return true;
    });
    if (!started && errorOut)
        *errorOut = error;
    return started;
}

void AsyncSocket::lookupDidSucceed(int, std::vector<ns::Data> addresses)
{
    ns::Data address4, address6;
    // Keeps the first address of each family in the resolver's order. From one IPv6 address
    // followed by two IPv4 addresses it takes the IPv6 one and the first IPv4 one; the last is not
    // tried.
    for (const ns::Data& address : addresses) {
        if (SocketAddress::family(address) == AF_INET && address4.empty())
            address4 = address;
        else if (SocketAddress::family(address) == AF_INET6 && address6.empty())
            address6 = address;
    }
    std::optional<ns::Error> error;
    if ((m_config & kIPv4Disabled) && address6.empty())
        error = otherError("IPv4 has been disabled and DNS lookup found no IPv6 address.");
    else if ((m_config & kIPv6Disabled) && address4.empty())
        error = otherError("IPv6 has been disabled and DNS lookup found no IPv4 address.");
    ns::Error connectError;
    if (!error && !connectWithAddresses(address4, address6, connectError))
        error = connectError;
    if (error)
        closeWithError(error);
}

bool AsyncSocket::connectToAddress(const ns::Data& address, std::string_view interface, double timeout,
                                   ns::ErrorOut errorOut)
{
    ns::Error error;
    bool started = onSocketQueue([&] {
        int family = SocketAddress::family(address);
        if (family == 0) {
            error = badParamError("A valid IPv4 or IPv6 address was not given");
            return false;
        }
        if (family == AF_INET && (m_config & kIPv4Disabled)) {
            error = badParamError("IPv4 has been disabled and an IPv4 address was passed.");
            return false;
        }
        if (family == AF_INET6 && (m_config & kIPv6Disabled)) {
            error = badParamError("IPv6 has been disabled and an IPv6 address was passed.");
            return false;
        }
        if (!preConnect(interface, error))
            return false;
        // One of the two addresses is always empty here, so the family is settled by the caller's
        // address and the IPv6 preference has no say.
        if (!connectWithAddresses(family == AF_INET ? address : ns::Data(),
                                  family == AF_INET6 ? address : ns::Data(), error))
            return false;
        // Set after the connect call and still in time: the outcome comes through blocks on this
        // queue, which run after this one has ended.
        m_flags |= kStarted;
        startConnectTimeout(timeout);
        return true;
    });
    if (!started && errorOut)
        *errorOut = error;
    return started;
}

// The connect itself is non-blocking and completes through a write source,
// so no thread waits on it and a time-out can close the descriptor safely.
bool AsyncSocket::connectWithAddresses(const ns::Data& address4, const ns::Data& address6, ns::Error& error)
{
    bool has4 = !address4.empty() && !(m_config & kIPv4Disabled);
    bool has6 = !address6.empty() && !(m_config & kIPv6Disabled);
    // With both families usable IPv4 wins unless kPreferIPv6 is set; with one usable, that one is
    // taken whatever the preference. A single address is tried, with no second attempt on the
    // other family.
    bool use4 = has4 && !(has6 && (m_config & kPreferIPv6));
    int family = use4 ? AF_INET : AF_INET6;
    const ns::Data& address = use4 ? address4 : address6;
    int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd == -1) {
        error = errnoError(errno, "Error in socket() function");
        return false;
    }
    (use4 ? m_socket4FD : m_socket6FD) = fd;
    const ns::Data& interface = use4 ? m_connectInterface4 : m_connectInterface6;
    if (!interface.empty()) {
        int on = 1;
        // A definite local port may still be held by an old connection, so its reuse is allowed;
        // with port 0 the system finds a free one anyway.
        if (SocketAddress::port(interface) != 0)
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(interface.data()), lengthOf(family)) == -1) {
            error = errnoError(errno, "Error in bind() function");
            return false;
        }
    }
    if (!setNonBlocking(fd)) {
        error = errnoError(errno, "Error enabling non-blocking IO on socket (fcntl)");
        return false;
    }
    int index = m_connectIndex;
    // Even a connect that succeeds at once reports through the queue, so that the caller has set
    // kStarted and the timer before didConnect runs.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(address.data()), lengthOf(family)) == 0) {
        m_socketQueue->async([self = shared_from_this(), index] { self->didConnect(index); });
        return true;
    }
    // EINPROGRESS is the normal answer of a non-blocking connect. Another error is also reported
    // later, through the delegate, so the return value is still true: the attempt counts as
    // started and then ends with a disconnect.
    if (errno != EINPROGRESS) {
        ns::Error connectError = errnoError(errno, "Error in connect() function");
        m_socketQueue->async([self = shared_from_this(), index, connectError] {
            if (index == self->m_connectIndex)
                self->closeWithError(connectError);
        });
        return true;
    }
    // A connecting socket becomes writable when its connect has ended, in success or in failure,
    // so one write event is enough to learn of it.
    m_connectSource = gcd::Source::write(fd, m_socketQueue);
    std::weak_ptr<AsyncSocket> weak = weak_from_this();
    m_connectSource->setEventHandler([weak, index] {
        if (auto self = weak.lock())
            self->connectSourceEvent(index);
    });
    m_connectSource->resume();
    return true;
}

void AsyncSocket::connectSourceEvent(int index)
{
    if (index != m_connectIndex)
        return;
    // The source has done its work after one event; the connection gets sources of its own later.
    // It has no cancel handler, so the descriptor stays open.
    cancelSource(m_connectSource);
    int code = 0;
    socklen_t length = sizeof code;
    // Being writable does not mean connected. SO_ERROR tells the two apart: zero for success, else
    // the error code of the failed connect.
    if (getsockopt(connectedFD(), SOL_SOCKET, SO_ERROR, &code, &length) == -1)
        code = errno;
    if (code != 0)
        closeWithError(errnoError(code, "Error in connect() function"));
    else
        didConnect(index);
}

void AsyncSocket::didConnect(int index)
{
    if (index != m_connectIndex)
        return;
    m_flags |= kConnected;
    // Beyond stopping the timer this raises the index, so another result of the same attempt finds
    // itself outdated.
    endConnectTimeout();
    ns::Data peer = socketName(connectedFD(), true);
    // Sent before the sources are set up, because setting them up may already serve queued reads;
    // the delegate thus hears of the connection before its data.
    notifyDelegate([host = SocketAddress::host(peer), port = SocketAddress::port(peer)](AsyncSocketDelegate& d,
                                                                                          AsyncSocket& s) {
        d.socketDidConnectToHost(s, host, port);
    });
    setUpReadAndWriteSources();
}

void AsyncSocket::startConnectTimeout(double timeout)
{
    // A negative time-out leaves the attempt to the system's own limits. Zero does make a timer,
    // which is due at once.
    if (timeout < 0)
        return;
    std::weak_ptr<AsyncSocket> weak = weak_from_this();
    m_connectTimer = oneShotTimer(m_socketQueue, timeout, [weak] {
        if (auto self = weak.lock()) {
            self->endConnectTimeout();
            self->closeWithError(connectTimeoutError());
        }
    });
}

// Ends the connect phase after a success or a failure. The interface addresses go too, since they
// belong to one attempt.
void AsyncSocket::endConnectTimeout()
{
    cancelSource(m_connectTimer);
    ++m_connectIndex;  // voids every pending lookup or connect result
    m_connectInterface4.clear();
    m_connectInterface6.clear();
}

// ---- Sources and closing ----

void AsyncSocket::setUpReadAndWriteSources()
{
    int fd = connectedFD();
    if (fd == -1 || !(m_flags & kConnected))
        return;
    m_readSource = gcd::Source::read(fd, m_socketQueue);
    m_writeSource = gcd::Source::write(fd, m_socketQueue);
    // Without both sources neither is usable. They are dropped before the close, so that
    // closeWithError finds no source and closes the descriptor itself.
    if (!m_readSource || !m_writeSource) {
        m_readSource.reset();
        m_writeSource.reset();
        closeWithError(otherError("Error watching the socket for readiness"));
        return;
    }
    std::weak_ptr<AsyncSocket> weak = weak_from_this();
    gcd::Source* read = m_readSource.get();
    m_readSource->setEventHandler([weak, read] {
        auto self = weak.lock();
        if (!self)
            return;
        // The event's value is the number of bytes waiting, and zero means that the peer has
        // closed its side. Under TLS the same count refers to ciphertext, so the event goes to the
        // TLS path instead.
        self->m_socketFDBytesAvailable = read->data();
        if (self->m_tls)
            self->tlsReadEvent();
        else if (self->m_socketFDBytesAvailable > 0)
            self->doReadData();
        else
            self->doReadEOF();
    });
    m_writeSource->setEventHandler([weak] {
        if (auto self = weak.lock()) {
            // The event itself proves that there is room, so the flag is set before either write
            // path looks at it.
            self->m_flags |= kCanAcceptBytes;
            self->m_tls ? self->tlsWriteEvent() : self->doWriteData();
        }
    });
    // The descriptor closes once both sources are done with it.
    auto pending = std::make_shared<std::atomic<int>>(2);
    auto closeWhenBothCancelled = [pending, fd] {
        if (--*pending == 0)
            ::close(fd);
    };
    m_readSource->setCancelHandler(closeWhenBothCancelled);
    m_writeSource->setCancelHandler(closeWhenBothCancelled);
    m_socketFDBytesAvailable = 0;
    // The new sources count as suspended until their first resume. Reading is resumed at once to
    // notice data or the end of the stream; the write source stays quiet until a send falls short.
    // kCanAcceptBytes starts set, so the first write tries the descriptor without waiting for an
    // event.
    m_flags |= kReadSourceSuspended | kWriteSourceSuspended | kCanAcceptBytes;
    setReadSourceSuspended(false);
    // Packets queued while the socket was still connecting start here.
    maybeDequeueRead();
    maybeDequeueWrite();
}

void AsyncSocket::setReadSourceSuspended(bool suspended)
{
    // Suspends nest, so a second one would need a second resume. The flag makes repeated requests
    // do nothing, and since it differs from the request past this point, flipping it is enough.
    if (!m_readSource || bool(m_flags & kReadSourceSuspended) == suspended)
        return;
    suspended ? m_readSource->suspend() : m_readSource->resume();
    m_flags ^= kReadSourceSuspended;
}

void AsyncSocket::setWriteSourceSuspended(bool suspended)
{
    // The same bookkeeping as for the read source. Callers ask for the state they need and need
    // not know the present one.
    if (!m_writeSource || bool(m_flags & kWriteSourceSuspended) == suspended)
        return;
    suspended ? m_writeSource->suspend() : m_writeSource->resume();
    m_flags ^= kWriteSourceSuspended;
}

void AsyncSocket::disconnect()
{
    // Runs synchronously, so the socket is closed when the call returns; the delegate's notice
    // follows on its own queue. Unfinished reads and writes are dropped.
    onSocketQueue([&] {
        if (m_flags & kStarted)
            closeWithError(std::nullopt);
    });
}

void AsyncSocket::disconnectAfterReading()
{
    onSocketQueueAsync([this] {
        if (!(m_flags & kStarted))
            return;
        // New packets are refused from now on, while those already queued are still served.
        // maybeClose closes at once if none are left; otherwise maybeDequeueRead calls it when the
        // queue has run empty.
        m_flags |= kForbidReadsWrites | kDisconnectAfterReads;
        maybeClose();
    });
}

void AsyncSocket::disconnectAfterWriting()
{
    onSocketQueueAsync([this] {
        if (!(m_flags & kStarted))
            return;
        m_flags |= kForbidReadsWrites | kDisconnectAfterWrites;
        maybeClose();
    });
}

void AsyncSocket::disconnectAfterReadingAndWriting()
{
    onSocketQueueAsync([this] {
        if (!(m_flags & kStarted))
            return;
        // With both bits set the socket waits for both directions, so whichever queue empties
        // first leaves it open for the other.
        m_flags |= kForbidReadsWrites | kDisconnectAfterReads | kDisconnectAfterWrites;
        maybeClose();
    });
}

void AsyncSocket::maybeClose()
{
    bool readsDone = m_readQueue.empty() && !m_currentRead;
    bool writesDone = m_writeQueue.empty() && !m_currentWrite;
    bool close = false;
    // With both bits set, finished reads are not enough and the writes must be done too; with the
    // write bit alone, pending reads do not hold up the close.
    if (m_flags & kDisconnectAfterReads)
        close = readsDone && (!(m_flags & kDisconnectAfterWrites) || writesDone);
    else if (m_flags & kDisconnectAfterWrites)
        close = writesDone;
    if (close)
        closeWithError(std::nullopt);
}

void AsyncSocket::closeWithError(std::optional<ns::Error> error, bool notify)
{
    // From here every piece of the connection is taken down in one block, so no event can see it
    // half closed. The raised index also voids a lookup or connect that is still under way.
    cancelSource(m_connectTimer);
    ++m_connectIndex;
    m_connectInterface4.clear();
    m_connectInterface6.clear();
    // The unfinished current packets vanish without a word to the delegate. Reads that were
    // completed but not yet delivered are kept, and notifyDelegate sends them ahead of the
    // disconnect notice.
    endCurrentRead();
    endCurrentWrite();
    m_readQueue.clear();
    m_writeQueue.clear();
    m_preBuffer.reset();
    m_tls.reset();
    m_tlsOutput.clear();
    // A caller may keep a stream; it must not use the descriptor number
    // once another file may have it.
    if (m_readStream)
        m_readStream->close();
    if (m_writeStream)
        m_writeStream->close();
    m_readStream.reset();
    m_writeStream.reset();
    cancelSource(m_connectSource);
    // Decides who closes the descriptors: the sources' cancel handlers if there are any, else the
    // code below. The connect source does not count, because it has no such handler.
    bool hasSources = m_accept4Source || m_accept6Source || m_readSource || m_writeSource;
    if (hasSources) {
        // Each descriptor closes in its sources' cancel handlers, which run
        // only while the source is resumed.
        cancelSource(m_accept4Source);
        cancelSource(m_accept6Source);
        if (m_readSource) {
            // Cancelled before it is resumed, so that the resume releases the cancel handler and
            // not another read event. The write source is treated in the same way.
            m_readSource->cancel();
            setReadSourceSuspended(false);
            m_readSource.reset();
        }
        if (m_writeSource) {
            m_writeSource->cancel();
            setWriteSourceSuspended(false);
            m_writeSource.reset();
        }
    } else {
        if (m_socket4FD != -1)
            ::close(m_socket4FD);
        if (m_socket6FD != -1)
            ::close(m_socket6FD);
    }
    m_socket4FD = m_socket6FD = -1;
    m_socketFDBytesAvailable = 0;
    // Remembered before the flags are cleared. A second close finds kStarted clear, so one
    // connection gives one disconnect notice, and a socket that never started gives none.
    bool wasStarted = m_flags & kStarted;
    m_flags = 0;
    if (wasStarted && notify) {
        notifyDelegate([error = std::move(error)](AsyncSocketDelegate& d, AsyncSocket& s) {
            d.socketDidDisconnect(s, error);
        });
    }
}

// ---- Reading ----

void AsyncSocket::readData(double timeout, std::shared_ptr<ns::Data> buffer, std::size_t offset,
                           std::size_t maxLength, long tag)
{
    // An offset past the buffer's end is ignored silently: nothing is queued and the delegate is
    // not called. Without a buffer only offset 0 passes.
    if (offset > (buffer ? buffer->size() : 0))
        return;
    auto packet = std::make_shared<ReadPacket>();
    packet->timeout = timeout;
    packet->maxLength = maxLength;
    packet->tag = tag;
    packet->attach(std::move(buffer), offset);
    enqueueRead(std::move(packet));
}

void AsyncSocket::readDataToLength(std::size_t length, double timeout, std::shared_ptr<ns::Data> buffer,
                                   std::size_t offset, long tag)
{
    // A zero length is ignored like a bad offset; readLength 0 would otherwise turn the packet
    // into a read of whatever is available.
    if (length == 0 || offset > (buffer ? buffer->size() : 0))
        return;
    auto packet = std::make_shared<ReadPacket>();
    packet->timeout = timeout;
    packet->readLength = length;
    packet->tag = tag;
    packet->attach(std::move(buffer), offset);
    // The final size is known, so the packet's own buffer gets its storage at once.
    if (packet->bufferOwner)
        packet->buffer->reserve(length);
    enqueueRead(std::move(packet));
}

void AsyncSocket::readDataToData(const ns::Data& terminator, double timeout, std::shared_ptr<ns::Data> buffer,
                                 std::size_t offset, std::size_t maxLength, long tag)
{
    // A maximum shorter than the terminator could never be met, so such a read is refused, as is
    // an empty terminator.
    if (terminator.empty() || (maxLength > 0 && maxLength < terminator.size()) ||
        offset > (buffer ? buffer->size() : 0))
        return;
    auto packet = std::make_shared<ReadPacket>();
    packet->timeout = timeout;
    packet->maxLength = maxLength;
    packet->term = terminator;
    packet->tag = tag;
    packet->attach(std::move(buffer), offset);
    enqueueRead(std::move(packet));
}

void AsyncSocket::enqueueRead(std::shared_ptr<ReadPacket> packet)
{
    onSocketQueueAsync([this, packet = std::move(packet)] {
        // A packet is accepted from the start of the connect on and waits until there is a
        // connection. Before the start, or once a disconnect has been asked for, it is dropped
        // silently.
        if ((m_flags & kStarted) && !(m_flags & kForbidReadsWrites)) {
            m_readQueue.push_back(packet);
            maybeDequeueRead();
        }
    });
}

void AsyncSocket::maybeDequeueRead()
{
    // One read at a time: a new one becomes current when endCurrentRead has cleared the last.
    if (m_currentRead || !(m_flags & kConnected))
        return;
    if (!m_readQueue.empty()) {
        m_currentRead = m_readQueue.front();
        m_readQueue.pop_front();
        // The TLS marker becomes the current read and stays so until the handshake is done, which
        // holds back the reads queued behind it.
        if (m_currentRead->tls) {
            m_flags |= kStartingReadTLS;
            maybeStartTLS();
            return;
        }
        // The time-out runs from the moment the read becomes current, so the time spent waiting in
        // the queue does not count.
        setUpTimer(Direction::Read, m_currentRead->timeout);
        doReadData();
    } else if (m_flags & kDisconnectAfterReads) {
        maybeClose();
    }
}

// Moves buffered bytes into the current read: for a terminator read up to
// and including the terminator (which may begin in bytes the packet already
// holds), for the others as many as the read takes.
std::size_t AsyncSocket::copyFromReadAhead(bool& done, std::optional<ns::Error>& error)
{
    ReadPacket& packet = *m_currentRead;
    std::size_t buffered = m_preBuffer.availableBytes();
    std::size_t take = 0;
    if (!packet.term.empty()) {
        // Only bytes within the limit are searched. With a limit of 100, 90 bytes done and 50
        // buffered, the window is 10; if the terminator does not end within those 10, the read
        // takes them and then fails as too long.
        std::size_t limit = packet.maxLength ? packet.maxLength : m_readAheadLimit;
        std::size_t room = limit > packet.bytesDone ? limit - packet.bytesDone : 0;
        std::size_t window = std::min(buffered, room);
        std::size_t t = packet.term.size();
        std::string_view term(reinterpret_cast<const char*>(packet.term.data()), t);
        std::string_view buffer(reinterpret_cast<const char*>(m_preBuffer.readBuffer()), window);
        // The terminator may begin in the last bytes the packet already holds.
        std::size_t k = std::min(packet.bytesDone, t - 1);
        // Joins the packet's last bytes to the first buffered ones to find a terminator split
        // between them. For the terminator END, a packet ending in xE and a buffer starting with
        // NDy, k is 2 and the seam is xEND. The match is at 1, so take is 1 + 3 - 2 = 2: just the
        // N and the D are still needed.
        std::string seam(reinterpret_cast<const char*>(packet.buffer->data() + packet.startOffset +
                                                       packet.bytesDone - k),
                         k);
        seam.append(buffer.substr(0, t - 1));
        std::size_t at = k > 0 ? seam.find(term) : std::string::npos;
        if (at != std::string::npos && at < k) {
            take = at + t - k;
            done = true;
        } else if ((at = buffer.find(term)) != std::string_view::npos) {
            // Takes the terminator too and nothing after it; what follows stays in the read-ahead
            // for the next read.
            take = at + t;
            done = true;
        } else {
            // The whole window goes into the packet, even if it ends in the first part of a
            // terminator; the seam above finds that part again next time.
            take = window;
        }
        std::memcpy(packet.writePosition(take), m_preBuffer.readBuffer(), take);
        packet.bytesDone += take;
        // Tested after the search, so a terminator that ends exactly at the limit still completes
        // the read.
        if (!done && packet.bytesDone >= limit)
            error = readMaxedOutError();
    } else if (packet.readLength > 0) {
        // Takes no more than is missing: with 100 wanted, 70 done and 50 buffered it moves 30 and
        // leaves 20 for the next read.
        take = std::min(buffered, packet.readLength - packet.bytesDone);
        std::memcpy(packet.writePosition(take), m_preBuffer.readBuffer(), take);
        packet.bytesDone += take;
        done = packet.bytesDone == packet.readLength;
    } else {
        take = packet.maxLength ? std::min(buffered, packet.maxLength - packet.bytesDone) : buffered;
        std::memcpy(packet.writePosition(take), m_preBuffer.readBuffer(), take);
        packet.bytesDone += take;
        // A read of whatever is available is complete with its first bytes, even if they are fewer
        // than its maximum.
        done = take > 0;
    }
    m_preBuffer.didRead(take);
    return take;
}

// Completing a read may start the next queued one; those are served by this
// loop rather than by recursion, and every read finished in one pass reaches
// the delegate in one block.
void AsyncSocket::doReadData()
{
    // A call from inside the loop only leaves a mark. The outer call sees it after
    // serveCurrentRead has returned and serves the newly current read then.
    if (m_servingReads) {
        m_serveAgain = true;
        return;
    }
    m_servingReads = true;
    do {
        m_serveAgain = false;
        serveCurrentRead();
    } while (m_serveAgain);
    m_servingReads = false;
    flushReadDeliveries();
}

void AsyncSocket::serveCurrentRead()
{
    if (m_currentRead && m_currentRead->tls) {
        // Waiting for the writes to reach the marker: the handshake's bytes
        // stay on the descriptor, and the source stays quiet until then.
        if (m_socketFDBytesAvailable > 0)
            setReadSourceSuspended(true);
        return;
    }
    if (!m_currentRead || (m_flags & kReadsPaused)) {
        // Nobody wants the bytes yet: stop the level-triggered event from
        // firing until a read is queued.
        if (m_socketFDBytesAvailable > 0)
            setReadSourceSuspended(true);
        return;
    }
    // The peer has finished and nothing is buffered, so this read can no longer be met.
    if ((m_flags & kReadEOF) && m_preBuffer.availableBytes() == 0) {
        doReadEOF();
        return;
    }
    ReadPacket& packet = *m_currentRead;
    bool done = false;
    bool eof = false;
    bool drained = false;
    std::optional<ns::Error> error;
    std::size_t added = 0;
    // Buffered bytes first; the descriptor only while the read still wants
    // more. Under TLS the descriptor carries ciphertext, which the TLS
    // events decrypt into the read-ahead.
    for (;;) {
        if (m_preBuffer.availableBytes() > 0)
            added += copyFromReadAhead(done, error);
        // Past this point the descriptor is read, which is done only for a plain connection whose
        // peer has not finished and whose last read did not empty it.
        if (done || error || eof || drained || m_tls || (m_flags & kReadEOF))
            break;
        std::size_t want = 0;
        std::uint8_t* destination = readDestination(packet, want);
        // readDestination returns either the read's own buffer or the read-ahead's write position,
        // so comparing pointers tells which one has to be advanced.
        bool viaReadAhead = destination == m_preBuffer.writeBuffer();
        ssize_t n = ::read(connectedFD(), destination, want);
        if (n <= 0) {
            // Zero bytes mean that the peer has closed its side. EAGAIN only means that nothing is
            // there now, so the read waits for the next event. n becomes 0 so that the steps below
            // add nothing.
            if (n == 0)
                eof = true;
            else if (errno != EAGAIN && errno != EWOULDBLOCK)
                error = errnoError(errno, "Error in read() function");
            drained = true;
            m_socketFDBytesAvailable = 0;
            n = 0;
        } else if (static_cast<std::size_t>(n) < want) {
            // Fewer bytes than asked for mean that the descriptor is empty for now, so another
            // read call is saved.
            drained = true;
            m_socketFDBytesAvailable = 0;
        } else {
            // A full read: the descriptor may hold more than it reported.
            m_socketFDBytesAvailable -= std::min<unsigned long>(m_socketFDBytesAvailable, n);
            m_socketFDBytesAvailable = std::max<unsigned long>(m_socketFDBytesAvailable, 1);
        }
        if (viaReadAhead) {
            // The bytes are not yet the read's own. The loop goes round so that copyFromReadAhead
            // can hand over what the read takes, before the test above decides whether to stop.
            m_preBuffer.didWrite(n);
            continue;
        }
        // writePosition had grown the buffer by all of `want`; the packet's own buffer is cut back
        // to what arrived. A caller's buffer keeps its size until completeCurrentRead.
        if (packet.bufferOwner)
            packet.buffer->resize(packet.startOffset + packet.bytesDone + n);
        packet.bytesDone += n;
        added += n;
        // A length of 0 here means whatever is available, since terminator reads go through the
        // read-ahead. Such a read ends with its first bytes, an exact one when its count is full.
        done = n > 0 && (packet.readLength == 0 || packet.bytesDone == packet.readLength);
    }

    if (done) {
        // Ends the packet, so the reference above must not be used afterwards. The next read
        // starts unless an error occurred or the stream ended with nothing left in the buffer.
        completeCurrentRead();
        if (!error && (!eof || m_preBuffer.availableBytes() > 0))
            maybeDequeueRead();
    } else if (added > 0) {
        // Sent only for a read that goes on, with the bytes added in this pass and not the total
        // so far.
        notifyDelegate([length = added, tag = packet.tag](AsyncSocketDelegate& d, AsyncSocket& s) {
            d.socketDidReadPartialDataOfLength(s, length, tag);
        });
    }
    // An error comes before the end of the stream, and both come before any decision about the
    // source, because closing does away with the source.
    if (error)
        closeWithError(error);
    else if (eof)
        doReadEOF();
    else if (m_serveAgain)
        return;  // the next read decides about the source
    else if ((m_flags & kReadEOF) && m_preBuffer.availableBytes() == 0 && m_currentRead)
        doReadEOF();
    else if (m_flags & kConnected)
        // Without a read the source only has to notice new bytes or the end
        // of the stream, and the next read looks at the descriptor itself
        // once the buffered bytes are not enough.
        setReadSourceSuspended(!m_currentRead &&
                               (m_socketFDBytesAvailable > 0 || m_preBuffer.availableBytes() > 0));
}

// Where the next read() of the current read goes, and how much it asks for.
// Exact reads with much left to read and reads of whatever is available go
// straight into the read's buffer; everything else goes through the
// read-ahead a chunk at a time, so that small reads cost no system call each
// and the read-ahead stays about one chunk large.
std::uint8_t* AsyncSocket::readDestination(ReadPacket& packet, std::size_t& want)
{
    constexpr std::size_t kReadChunk = 64 * 1024;
    constexpr std::size_t kSmallestDirectRead = 16 * 1024;
    constexpr std::size_t kLargestDirectRead = 1024 * 1024;
    if (packet.term.empty()) {
        // With 100000 bytes wanted and 90000 done, the missing 10000 are below 16384 and go
        // through the read-ahead. With 2000000 missing and 5000 reported, want is 1048576: it asks
        // beyond the reported count, because more may arrive meanwhile.
        if (packet.readLength > 0 && packet.readLength - packet.bytesDone >= kSmallestDirectRead) {
            want = std::min(packet.readLength - packet.bytesDone,
                            std::max<std::size_t>(m_socketFDBytesAvailable, kLargestDirectRead));
            return packet.writePosition(want);
        }
        // Asks for just the reported number of bytes, capped by what the maximum leaves. With
        // nothing reported it falls through, and a read into the read-ahead finds out whether
        // anything is there.
        if (packet.readLength == 0 && m_socketFDBytesAvailable > 0) {
            want = m_socketFDBytesAvailable;
            if (packet.maxLength > 0)
                want = std::min(want, packet.maxLength - packet.bytesDone);
            return packet.writePosition(want);
        }
    }
    m_preBuffer.ensureCapacityForWrite(kReadChunk);
    // All the free space is offered, which may be more than the chunk just asked for.
    want = m_preBuffer.availableSpace();
    return m_preBuffer.writeBuffer();
}

void AsyncSocket::doReadEOF()
{
    // The socket may already have been closed by the step before this call; then there is nothing
    // left to end.
    if (!(m_flags & kConnected))
        return;
    m_flags |= kReadEOF;
    if ((m_flags & kReadStreamClosed) || m_preBuffer.availableBytes() > 0) {
        // Buffered bytes are still served; the source stops firing.
        setReadSourceSuspended(true);
        return;
    }
    if (m_config & kAllowHalfDuplex) {
        // A poll with no waiting time asks whether the write side still works. If it is writable
        // without error or hang-up, only reading ends; in any other case the whole socket closes.
        pollfd watch { connectedFD(), POLLOUT, 0 };
        if (::poll(&watch, 1, 0) == 1 && (watch.revents & POLLOUT) && !(watch.revents & (POLLERR | POLLHUP))) {
            // Remembered so that the delegate is told once; the next call stops at the test above.
            m_flags |= kReadStreamClosed;
            notifyDelegate([](AsyncSocketDelegate& d, AsyncSocket& s) { d.socketDidCloseReadStream(s); });
            setReadSourceSuspended(true);
            return;
        }
    }
    closeWithError(connectionClosedError());
}

void AsyncSocket::completeCurrentRead()
{
    ReadPacket& packet = *m_currentRead;
    ns::Data result;
    if (packet.bufferOwner) {
        // Cut to the bytes received, because room may have been made for more than came.
        packet.buffer->resize(packet.bytesDone);
        result = std::move(*packet.buffer);  // the packet ends here
    } else {
        // Cuts off unused growth but keeps the caller's original size. With an original size of
        // 10, offset 4 and 3 bytes read, the buffer returns to max(7, 10) = 10; with 20 bytes read
        // it becomes 24. The delegate gets a copy of just the bytes read.
        if (packet.buffer->size() > packet.originalBufferLength)
            packet.buffer->resize(std::max(packet.startOffset + packet.bytesDone, packet.originalBufferLength));
        auto begin = packet.buffer->begin() + static_cast<std::ptrdiff_t>(packet.startOffset);
        result.assign(begin, begin + static_cast<std::ptrdiff_t>(packet.bytesDone));
    }
    // Collected and not sent at once, so that several reads finished in one pass share one block
    // on the delegate's queue. Outside such a pass it is flushed right away.
    m_readDeliveries.push_back({ std::move(result), packet.tag });
    if (!m_servingReads)
        flushReadDeliveries();
    endCurrentRead();
}

void AsyncSocket::flushReadDeliveries()
{
    if (m_readDeliveries.empty())
        return;
    std::vector<ReadDelivery> reads;
    // Emptied before the delegate is looked up, so reads that have nobody to go to are dropped and
    // not kept for a later delegate.
    reads.swap(m_readDeliveries);
    std::shared_ptr<AsyncSocketDelegate> delegate = m_delegate.lock();
    if (!delegate || !m_delegateQueue)
        return;
    m_delegateQueue->async([self = shared_from_this(), delegate = std::move(delegate), reads = std::move(reads)] {
        for (const ReadDelivery& read : reads)
            delegate->socketDidReadData(*self, read.data, read.tag);
    });
}

void AsyncSocket::endCurrentRead()
{
    // The timer goes with its packet; left running it would fire against the next read.
    cancelSource(m_readTimer);
    m_currentRead.reset();
}

// ---- Writing ----

void AsyncSocket::writeData(ns::Data data, double timeout, long tag)
{
    // Empty data is ignored, so no write notice will come for its tag.
    if (data.empty())
        return;
    auto packet = std::make_shared<WritePacket>();
    packet->buffer = std::move(data);
    packet->timeout = timeout;
    packet->tag = tag;
    onSocketQueueAsync([this, packet] {
        // The same rule as for reads: accepted from the start of the connect on, dropped silently
        // before that or once a disconnect has been asked for.
        if ((m_flags & kStarted) && !(m_flags & kForbidReadsWrites)) {
            m_writeQueue.push_back(packet);
            maybeDequeueWrite();
        }
    });
}

double AsyncSocket::progressOfReadReturningTag(long* tag, std::size_t* bytesDone, std::size_t* total) const
{
    return onSocketQueue([&] {
        const ReadPacket* read = m_currentRead.get();
        return progressOf(
            read, read ? read->tag : 0, read ? read->bytesDone : 0, read ? read->readLength : 0, tag, bytesDone, total);
    });
}

double AsyncSocket::progressOfWriteReturningTag(long* tag, std::size_t* bytesDone, std::size_t* total) const
{
    return onSocketQueue([&] {
        const WritePacket* write = m_currentWrite.get();
        return progressOf(write, write ? write->tag : 0, write ? write->bytesDone : 0, write ? write->buffer.size() : 0,
            tag, bytesDone, total);
    });
}

void AsyncSocket::maybeDequeueWrite()
{
    if (m_currentWrite || !(m_flags & kConnected))
        return;
    if (!m_writeQueue.empty()) {
        m_currentWrite = m_writeQueue.front();
        m_writeQueue.pop_front();
        // The marker holds back later writes, so none of them can go out unencrypted between
        // startTLS and the end of the handshake.
        if (m_currentWrite->tls) {
            m_flags |= kStartingWriteTLS;
            maybeStartTLS();
            return;
        }
        // As with reads, the time spent waiting in the queue does not count towards the time-out.
        setUpTimer(Direction::Write, m_currentWrite->timeout);
        doWriteData();
    } else if (m_flags & kDisconnectAfterWrites) {
        maybeClose();
    }
}

void AsyncSocket::doWriteData()
{
    // Nothing to send yet (a TLS marker waits for the reads to reach theirs).
    if (!m_currentWrite || m_currentWrite->tls || (m_flags & kWritesPaused)) {
        // An idle socket is nearly always writable, so its event would fire without end. The
        // source is stopped once it has reported room, and kCanAcceptBytes remembers that there is
        // some.
        if (m_flags & kCanAcceptBytes)
            setWriteSourceSuspended(true);
        return;
    }
    // No room was left the last time, so wait for the event, which sets the flag and calls this
    // method again.
    if (!(m_flags & kCanAcceptBytes)) {
        setWriteSourceSuspended(false);
        return;
    }
    if (m_tls) {
        doWriteSecure();
        return;
    }
    WritePacket& packet = *m_currentWrite;
    std::optional<ns::Error> error;
    // Offers everything that is left. MSG_NOSIGNAL turns a write to a closed peer into an error
    // code instead of a signal that would by default end the process.
    ssize_t n = ::send(connectedFD(), packet.buffer.data() + packet.bytesDone, packet.buffer.size() - packet.bytesDone,
                       MSG_NOSIGNAL);
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            error = errnoError(errno, "Error in write() function");
        n = 0;
    }
    packet.bytesDone += n;
    // Done means that the kernel has taken the bytes, not that the peer has received them. The tag
    // is copied into the notice, because the packet ends on the next step.
    if (packet.bytesDone == packet.buffer.size()) {
        notifyDelegate(
            [tag = packet.tag](AsyncSocketDelegate& d, AsyncSocket& s) { d.socketDidWriteDataWithTag(s, tag); });
        endCurrentWrite();
        if (!error)
            maybeDequeueWrite();
    } else if (!error) {
        // The descriptor took less than offered: wait until it has room.
        m_flags &= ~kCanAcceptBytes;
        setWriteSourceSuspended(false);
        // If 4000 of 10000 bytes were taken, the delegate hears 4000, bytesDone is 4000 and the
        // next send starts there. Nothing is reported when no byte went out.
        if (n > 0) {
            notifyDelegate([length = std::size_t(n), tag = packet.tag](AsyncSocketDelegate& d, AsyncSocket& s) {
                d.socketDidWritePartialDataOfLength(s, length, tag);
            });
        }
    }
    if (error)
        closeWithError(error);
}

void AsyncSocket::endCurrentWrite()
{
    cancelSource(m_writeTimer);
    m_currentWrite.reset();
}

// ---- Time-outs (the same for reads and writes) ----

void AsyncSocket::setUpTimer(Direction direction, double timeout)
{
    std::shared_ptr<gcd::Source>& timer = timerFor(direction);
    // The old timer goes even when the new time-out is negative and no timer replaces it.
    cancelSource(timer);
    if (timeout < 0)
        return;
    std::weak_ptr<AsyncSocket> weak = weak_from_this();
    timer = oneShotTimer(m_socketQueue, timeout, [weak, direction] {
        if (auto self = weak.lock())
            self->transferTimedOut(direction);
    });
}

// The current read or write ran out of time: it pauses while the delegate
// decides on an extension; no extension closes the socket.
void AsyncSocket::transferTimedOut(Direction direction)
{
    std::shared_ptr<TransferPacket> packet = currentTransfer(direction);
    if (!packet)
        return;
    cancelSource(timerFor(direction));
    // Paused before the delegate is asked, so that the transfer cannot go on or finish while the
    // answer is on its way. Without a delegate the answer counts as no extension.
    m_flags |= pausedFlag(direction);
    std::shared_ptr<AsyncSocketDelegate> delegate = m_delegate.lock();
    if (!delegate || !m_delegateQueue) {
        doTimeoutWithExtension(direction, packet, 0);
        return;
    }
    // The packet goes along with the question, so that the answer can be matched to it. The answer
    // returns by way of the socket queue, because the state may be changed only there.
    m_delegateQueue->async([self = shared_from_this(), delegate, packet, direction] {
        double extension = direction == Direction::Read
            ? delegate->socketShouldTimeoutReadWithTag(*self, packet->tag, packet->timeout, packet->bytesDone)
            : delegate->socketShouldTimeoutWriteWithTag(*self, packet->tag, packet->timeout, packet->bytesDone);
        self->m_socketQueue->async(
            [self, packet, direction, extension] { self->doTimeoutWithExtension(direction, packet, extension); });
    });
}

void AsyncSocket::doTimeoutWithExtension(Direction direction, const std::shared_ptr<TransferPacket>& packet,
                                         double extension)
{
    if (packet != currentTransfer(direction))
        return;  // closed or finished meanwhile
    if (extension <= 0) {
        closeWithError(direction == Direction::Read ? readTimeoutError() : writeTimeoutError());
        return;
    }
    // The packet keeps the sum, while the timer runs for the extension alone: 30 seconds extended
    // by 10 make a timer of 10, and the next question to the delegate names 40.
    packet->timeout += extension;
    setUpTimer(direction, extension);
    // The pause has to be lifted before the transfer is tried again, since both paths stop at that
    // flag.
    m_flags &= ~pausedFlag(direction);
    if (direction == Direction::Read)
        doReadData();
    else
        doWriteData();
}

std::shared_ptr<gcd::Source>& AsyncSocket::timerFor(Direction direction)
{
    return direction == Direction::Read ? m_readTimer : m_writeTimer;
}

std::shared_ptr<AsyncSocket::TransferPacket> AsyncSocket::currentTransfer(Direction direction) const
{
    if (direction == Direction::Read)
        return m_currentRead;
    return m_currentWrite;
}

std::uint32_t AsyncSocket::pausedFlag(Direction direction)
{
    return direction == Direction::Read ? kReadsPaused : kWritesPaused;
}

// ---- TLS ----

void AsyncSocket::startTLS(AsyncSocketTLSSettings settings)
{
    auto marker = std::make_shared<AsyncSocketTLSSettings>(std::move(settings));
    onSocketQueueAsync([this, marker] {
        // One upgrade for each connection, and none after a disconnect has been asked for. It may
        // be called while still connecting; the markers then wait in the queues like other
        // packets.
        if (!(m_flags & kStarted) || (m_flags & (kQueuedTLS | kForbidReadsWrites)))
            return;
        auto read = std::make_shared<ReadPacket>();
        read->tls = marker;
        auto write = std::make_shared<WritePacket>();
        write->tls = marker;
        // One marker in each queue, with shared settings. Reads and writes queued before it finish
        // unencrypted, and those queued after it wait for the handshake.
        m_readQueue.push_back(read);
        m_writeQueue.push_back(write);
        m_flags |= kQueuedTLS;
        maybeDequeueRead();
        maybeDequeueWrite();
    });
}

// Starts once both queues have drained up to the marker.
void AsyncSocket::maybeStartTLS()
{
    // Called once from each queue as its marker becomes current. The first call returns here, and
    // the second finds both bits set and begins.
    if ((m_flags & (kStartingReadTLS | kStartingWriteTLS)) != (kStartingReadTLS | kStartingWriteTLS))
        return;
    ns::Error error;
    // The name handed to the engine is the stored host of connectToHost, else the peer's numeric
    // address.
    std::string host = m_connectHost.empty() ? SocketAddress::host(connectedAddress()) : m_connectHost;
    m_tls = AsyncSocketTLS::create(*m_currentRead->tls, host, error);
    if (!m_tls) {
        closeWithError(error);
        return;
    }
    // Bytes read ahead before the handshake are the peer's first records.
    m_tls->feed(m_preBuffer.readBuffer(), m_preBuffer.availableBytes());
    // Emptied once its bytes have been fed to the engine. From now on the read-ahead holds
    // decrypted bytes only, which is what the read path relies on.
    m_preBuffer.reset();
    continueHandshake();
}

void AsyncSocket::continueHandshake()
{
    std::optional<ns::Error> error;
    bool eof = false;
    // One round of the handshake: take in what the peer sent, let the engine advance, send what it
    // produced. Read and write events call this method again until the engine reports done or
    // failed.
    if (!pullCiphertext(eof, error)) {
        closeWithError(error);
        return;
    }
    ns::Error failure;
    AsyncSocketTLS::Status status = m_tls->handshake(failure);
    m_tls->takeOutput(m_tlsOutput);
    if (status == AsyncSocketTLS::Status::Failed) {
        closeWithError(failure);
        return;
    }
    if (!flushTLSOutput(error)) {
        closeWithError(error);
        return;
    }
    if (status == AsyncSocketTLS::Status::Done) {
        // The starting bits go and kSecure comes before the markers end, so that the following
        // packets already take the encrypted path. The notice is queued first too, so the delegate
        // hears of the secure state before any decrypted data.
        m_flags &= ~(kStartingReadTLS | kStartingWriteTLS);
        m_flags |= kSecure;
        notifyDelegate([](AsyncSocketDelegate& d, AsyncSocket& s) { d.socketDidSecure(s); });
        endCurrentRead();
        endCurrentWrite();
        // Records that came with the last handshake flight are application data.
        bool closed = false;
        ns::Error readError;
        // Decrypts straight into the read-ahead, before a read is dequeued, so that the first read
        // can be met from it without waiting for an event.
        if (!m_tls->readPlaintext(m_preBuffer, closed, readError)) {
            closeWithError(readError);
            return;
        }
        maybeDequeueRead();
        // Starting the reads may have closed the socket, which clears the flags, so the connection
        // is tested again before each further step.
        if (m_flags & kConnected)
            maybeDequeueWrite();
        if (eof && (m_flags & kConnected))
            doReadEOF();
        return;
    }
    // The peer left before the engine was done, so the handshake can no longer finish.
    if (eof) {
        closeWithError(ns::Error::make(AsyncSocketTLS::kErrorDomain, AsyncSocketTLS::kClosedAbort,
                                       "Socket closed by remote peer during the TLS handshake"));
        return;
    }
    // The next step depends on the peer, so reading must be on. The write source is needed only
    // while output is waiting; otherwise it would keep firing on a writable socket.
    setReadSourceSuspended(false);
    if (m_tlsOutput.empty() && (m_flags & kCanAcceptBytes))
        setWriteSourceSuspended(true);
}

// Moves whatever the descriptor has into the engine; `eof` when the peer
// closed. False on a read error.
bool AsyncSocket::pullCiphertext(bool& eof, std::optional<ns::Error>& error)
{
    std::uint8_t chunk[16384];
    while (m_socketFDBytesAvailable > 0) {
        ssize_t n = ::read(connectedFD(), chunk, sizeof chunk);
        if (n < 0) {
            m_socketFDBytesAvailable = 0;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                error = errnoError(errno, "Error in read() function");
                return false;
            }
            break;
        }
        if (n == 0) {
            m_socketFDBytesAvailable = 0;
            eof = true;
            break;
        }
        m_tls->feed(chunk, n);
        // The read may return more than was reported; the minimum keeps the unsigned count from
        // wrapping, so 100 reported and 300 read give 0.
        m_socketFDBytesAvailable -= std::min<unsigned long>(m_socketFDBytesAvailable, n);
        if (m_socketFDBytesAvailable == 0) {
            int more = 0;
            // Bytes may have arrived since the event was reported, so the kernel is asked again
            // before the loop ends. With none waiting the loop stops without another read call.
            if (::ioctl(connectedFD(), FIONREAD, &more) == 0 && more > 0)
                m_socketFDBytesAvailable = more;
        }
    }
    return true;
}

void AsyncSocket::tlsReadEvent()
{
    // Before the handshake is done, incoming bytes are its messages and go there. An event without
    // bytes is the end of the stream.
    if (!(m_flags & kSecure)) {
        if (m_socketFDBytesAvailable == 0) {
            doReadEOF();
            return;
        }
        continueHandshake();
        return;
    }
    // Decrypt only while the plain read-ahead is drained, so it stays bounded.
    if ((!m_currentRead || (m_flags & kReadsPaused)) && m_preBuffer.availableBytes() > 0) {
        // The read engine must never take ciphertext as plain bytes; the
        // source reports the count again once resumed.
        m_socketFDBytesAvailable = 0;
        setReadSourceSuspended(true);
        return;
    }
    bool eof = m_socketFDBytesAvailable == 0;
    std::optional<ns::Error> error;
    // Skipped when the event reported no bytes. pullCiphertext may still set `eof` itself, if the
    // stream ends while it reads.
    if (!eof && !pullCiphertext(eof, error)) {
        closeWithError(error);
        return;
    }
    bool closed = false;
    ns::Error readError;
    if (!m_tls->readPlaintext(m_preBuffer, closed, readError)) {
        closeWithError(readError);
        return;
    }
    // Serves the decrypted bytes before the end of the stream is handled, so that the last data is
    // not lost. `closed` is the engine's word that the peer ended the TLS session, and it is
    // treated like the end of the stream.
    doReadData();
    if ((eof || closed) && (m_flags & kConnected))
        doReadEOF();
}

void AsyncSocket::tlsWriteEvent()
{
    // After the handshake a write event carries on with the current packet; before that it lets
    // the handshake send its waiting output.
    if (m_flags & kSecure) {
        doWriteData();
        return;
    }
    continueHandshake();
}

// Sends pending ciphertext; true once all of it went out.
bool AsyncSocket::flushTLSOutput(std::optional<ns::Error>& error)
{
    if (m_tlsOutput.empty())
        return true;
    // Returns true although nothing was sent: false is kept for real errors. Whether everything
    // has gone out shows only in m_tlsOutput being empty, which is why the callers test that as
    // well.
    if (!(m_flags & kCanAcceptBytes)) {
        setWriteSourceSuspended(false);
        return true;
    }
    ssize_t n = ::send(connectedFD(), m_tlsOutput.data(), m_tlsOutput.size(), MSG_NOSIGNAL);
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            error = errnoError(errno, "Error in write() function");
            return false;
        }
        n = 0;
    }
    // What the descriptor took is removed from the front, so the next call starts with the first
    // unsent byte and the order of the records is kept.
    m_tlsOutput.erase(m_tlsOutput.begin(), m_tlsOutput.begin() + n);
    if (!m_tlsOutput.empty()) {
        m_flags &= ~kCanAcceptBytes;
        setWriteSourceSuspended(false);
    }
    return true;
}

// A packet is done once its ciphertext has been taken by the descriptor.
void AsyncSocket::doWriteSecure()
{
    WritePacket& packet = *m_currentWrite;
    std::optional<ns::Error> error;
    // The whole packet is encrypted once, on the first call. Later calls for the same packet skip
    // this step and only send the ciphertext that is left; encrypting again would send the data
    // twice.
    if (packet.bytesDone < packet.buffer.size()) {
        ns::Error failure;
        if (!m_tls->write(packet.buffer.data() + packet.bytesDone, packet.buffer.size() - packet.bytesDone,
                          failure)) {
            closeWithError(failure);
            return;
        }
        // Counts the plain bytes as done as soon as they are encrypted, so the write's progress
        // reads 1.0 while ciphertext may still be waiting to go out.
        packet.bytesDone = packet.buffer.size();
        m_tls->takeOutput(m_tlsOutput);
    }
    if (!flushTLSOutput(error)) {
        closeWithError(error);
        return;
    }
    // The packet stays current until the write source reports room, and its time-out keeps running
    // meanwhile.
    if (!m_tlsOutput.empty())
        return;
    notifyDelegate([tag = packet.tag](AsyncSocketDelegate& d, AsyncSocket& s) { d.socketDidWriteDataWithTag(s, tag); });
    endCurrentWrite();
    maybeDequeueWrite();
}
