#pragma once
// An asynchronous TCP socket: a client connection (to a host name or a socket
// address, optionally from a chosen local interface, with a connect time-out)
// or a listener on IPv4 and/or IPv6 that hands out one AsyncSocket per
// accepted connection.
//
// One serial queue, the socket queue, owns all state; public calls made
// elsewhere wait for it (queries, connect, accept, disconnect) or are queued
// there (reads, writes, setters). Readiness comes from dispatch sources on
// the descriptor; every outcome reaches the delegate on the delegate queue.
//
// Reads are served one at a time in order: whatever is available, an exact
// length, or up to a terminator. Bytes beyond the current read wait in the
// read-ahead buffer. A terminator read without a maximum length fails with
// kReadMaxedOutError once it holds readAheadLimit() bytes without the
// terminator, so a peer cannot make the buffer grow without end.

#include "AFLib/libs/sockets/AsyncSocketDelegate.h"
#include "AFLib/libs/sockets/AsyncSocketPreBuffer.h"
#include "AFLib/libs/sockets/AsyncSocketTLS.h"
#include "AFLib/libs/sockets/SocketAddress.h"
#include "AFLib/libs/sockets/SocketQueueMark.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Data.h"

#include <any>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gcd {
class Source;
}
namespace net {
class InputStream;
class OutputStream;
}

class AsyncSocket : public std::enable_shared_from_this<AsyncSocket> {
public:
    static constexpr const char* kErrorDomain = "AsyncSocketErrorDomain";
    enum ErrorCode : long {
        kNoError = 0,
        kBadConfigError = 1,
        kBadParamError = 2,
        kConnectTimeoutError = 3,
        kReadTimeoutError = 4,
        kWriteTimeoutError = 5,
        kReadMaxedOutError = 6,
        kClosedError = 7,
        kOtherError = 8,
    };
    static constexpr std::size_t kDefaultReadAheadLimit = 16u << 20;

    static ns::Data CRLFData() { return { '\r', '\n' }; }
    static ns::Data CRData() { return { '\r' }; }
    static ns::Data LFData() { return { '\n' }; }
    static ns::Data ZeroData() { return { 0 }; }

    // The socket queue is a new serial queue "AsyncSocket" unless one is given.
    static std::shared_ptr<AsyncSocket> create(std::weak_ptr<AsyncSocketDelegate> delegate = {},
                                               gcd::QueuePtr delegateQueue = nullptr,
                                               gcd::QueuePtr socketQueue = nullptr);
    // Closes without telling the delegate: there is no socket left to name.
    ~AsyncSocket();
    AsyncSocket(const AsyncSocket&) = delete;
    AsyncSocket& operator=(const AsyncSocket&) = delete;

    // Delegate and configuration.
    std::shared_ptr<AsyncSocketDelegate> delegate() const;
    gcd::QueuePtr delegateQueue() const;
    // Both in one read; either pointer may be null.
    void getDelegate(std::shared_ptr<AsyncSocketDelegate>* delegate, gcd::QueuePtr* delegateQueue) const;
    void setDelegate(std::weak_ptr<AsyncSocketDelegate> delegate, bool synchronously = false);
    void setDelegateQueue(gcd::QueuePtr delegateQueue, bool synchronously = false);
    void setDelegate(std::weak_ptr<AsyncSocketDelegate> delegate, gcd::QueuePtr delegateQueue,
                     bool synchronously = false);
    bool isIPv4Enabled() const;
    void setIPv4Enabled(bool enabled);
    bool isIPv6Enabled() const;
    void setIPv6Enabled(bool enabled);
    bool isIPv4PreferredOverIPv6() const;
    void setPreferIPv4OverIPv6(bool preferIPv4);
    // NO lets a peer's half-close leave our side open for writing.
    bool autoDisconnectOnClosedReadStream() const;
    void setAutoDisconnectOnClosedReadStream(bool autoDisconnect);
    std::size_t readAheadLimit() const;
    void setReadAheadLimit(std::size_t bytes);
    // Where host names are looked up: the shared global queue unless set (a
    // test on a serial queue of its own knows when a lookup has answered).
    void setLookupQueue(gcd::QueuePtr queue);
    std::any userData() const;
    void setUserData(std::any userData);

    // State.
    bool isDisconnected() const;
    bool isConnected() const;
    std::string connectedHost() const;
    std::uint16_t connectedPort() const;
    std::string localHost() const;
    std::uint16_t localPort() const;
    ns::Data connectedAddress() const;
    ns::Data localAddress() const;
    // One family's descriptor only: "" or 0 when the socket has none of it.
    std::string connectedHost4() const;
    std::string connectedHost6() const;
    std::uint16_t connectedPort4() const;
    std::uint16_t connectedPort6() const;
    std::string localHost4() const;
    std::string localHost6() const;
    std::uint16_t localPort4() const;
    std::uint16_t localPort6() const;
    bool isIPv4() const;
    bool isIPv6() const;
    bool isSecure() const;
    // The largest the read-ahead buffer has been.
    std::size_t readAheadCapacity() const;

    // Listening; an interface description may carry ":port".
    bool acceptOnPort(std::uint16_t port, ns::ErrorOut error = nullptr);
    bool acceptOnInterface(std::string_view interface, std::uint16_t port, ns::ErrorOut error = nullptr);

    // Connecting; true means the attempt started. A negative time-out means
    // none.
    bool connectToHost(std::string_view host, std::uint16_t port, ns::ErrorOut error = nullptr)
    {
        return connectToHost(host, port, {}, -1.0, error);
    }
    bool connectToHost(std::string_view host, std::uint16_t port, double timeout, ns::ErrorOut error = nullptr)
    {
        return connectToHost(host, port, {}, timeout, error);
    }
    bool connectToHost(std::string_view host, std::uint16_t port, std::string_view interface, double timeout,
                       ns::ErrorOut error = nullptr);
    bool connectToAddress(const ns::Data& address, ns::ErrorOut error = nullptr)
    {
        return connectToAddress(address, {}, -1.0, error);
    }
    bool connectToAddress(const ns::Data& address, double timeout, ns::ErrorOut error = nullptr)
    {
        return connectToAddress(address, {}, timeout, error);
    }
    bool connectToAddress(const ns::Data& address, std::string_view interface, double timeout,
                          ns::ErrorOut error = nullptr);

    // Disconnecting.
    void disconnect();
    void disconnectAfterReading();
    void disconnectAfterWriting();
    void disconnectAfterReadingAndWriting();

    // Reading. A caller's buffer receives the bytes from `offset` on; the
    // delegate gets a copy of them. Invalid requests are dropped.
    void readData(double timeout, long tag) { readData(timeout, nullptr, 0, 0, tag); }
    void readData(double timeout, std::shared_ptr<ns::Data> buffer, std::size_t offset, std::size_t maxLength,
                  long tag);
    void readDataToLength(std::size_t length, double timeout, long tag)
    {
        readDataToLength(length, timeout, nullptr, 0, tag);
    }
    void readDataToLength(std::size_t length, double timeout, std::shared_ptr<ns::Data> buffer, std::size_t offset,
                          long tag);
    void readDataToData(const ns::Data& terminator, double timeout, long tag)
    {
        readDataToData(terminator, timeout, nullptr, 0, 0, tag);
    }
    void readDataToData(const ns::Data& terminator, double timeout, std::size_t maxLength, long tag)
    {
        readDataToData(terminator, timeout, nullptr, 0, maxLength, tag);
    }
    void readDataToData(const ns::Data& terminator, double timeout, std::shared_ptr<ns::Data> buffer,
                        std::size_t offset, std::size_t maxLength, long tag);

    // Writing; empty data is dropped.
    void writeData(ns::Data data, double timeout, long tag);

    // The current read's (write's) share done: bytes done over its length
    // (1 when the length is 0), with its tag, bytes done and length in the
    // pointers given; NaN and zeros when there is none.
    double progressOfReadReturningTag(long* tag, std::size_t* bytesDone, std::size_t* total) const;
    double progressOfWriteReturningTag(long* tag, std::size_t* bytesDone, std::size_t* total) const;

    // TLS from this point of the read and write queues on: reads and writes
    // queued before it finish in the clear, later ones after the handshake.
    // Only the first request of a connection counts.
    void startTLS(AsyncSocketTLSSettings settings = {});

    // Queue utilities and descriptor access (-1 off the socket queue).
    void markSocketQueueTargetQueue(const gcd::QueuePtr& queue);
    void unmarkSocketQueueTargetQueue(const gcd::QueuePtr& queue);
    void performBlock(const gcd::Block& block);
    int socketFD() const;
    int socket4FD() const;
    int socket6FD() const;
    // A stream pair over the connected descriptor, made on first use; the
    // socket keeps the descriptor and closes the streams when it closes.
    // Nothing off the socket queue or without a connection.
    std::shared_ptr<net::InputStream> readStream();
    std::shared_ptr<net::OutputStream> writeStream();
    // The TLS session once startTLS began; nothing off the socket queue.
    ssl_st* sslContext() const;
    // Keeps the connection working while the app is in the background. The
    // phone does it for a socket whose streams are marked for VoIP; a
    // desktop process is never suspended, so the stream pair is all it
    // takes: made and opened (with the caveat, only made). False off the
    // socket queue or without a connection.
    bool enableBackgroundingOnSocket() { return enableBackgroundingOnSocketWithCaveat(false); }
    bool enableBackgroundingOnSocketWithCaveat() { return enableBackgroundingOnSocketWithCaveat(true); }

    static std::string hostFromAddress(const ns::Data& address) { return SocketAddress::host(address); }
    static std::uint16_t portFromAddress(const ns::Data& address) { return SocketAddress::port(address); }
    static bool getHost(std::string* host, std::uint16_t* port, const ns::Data& address);

private:
    struct TransferPacket;
    struct ReadPacket;
    struct WritePacket;
    enum class Direction { Read, Write };
    struct ReadDelivery {
        ns::Data data;
        long tag;
    };

    AsyncSocket(std::weak_ptr<AsyncSocketDelegate> delegate, gcd::QueuePtr delegateQueue, gcd::QueuePtr socketQueue);

    bool isOnSocketQueue() const;
    template <typename Work>
    auto onSocketQueue(Work&& work) const;
    void onSocketQueueAsync(gcd::Block work);
    template <typename Call>
    void notifyDelegate(Call call);

    int connectedFD() const { return m_socket4FD != -1 ? m_socket4FD : m_socket6FD; }
    // The peer's or our own address on the descriptor of one family.
    ns::Data familyAddress(int family, bool peer) const;
    bool checkDelegate(const char* action, ns::Error& error) const;
    bool preConnect(std::string_view interface, ns::Error& error);
    bool openListener(int family, const ns::Data& address, ns::Error& error);
    bool doAccept(int listenFD, int family);
    void lookupDidSucceed(int index, std::vector<ns::Data> addresses);
    bool connectWithAddresses(const ns::Data& address4, const ns::Data& address6, ns::Error& error);
    void connectSourceEvent(int index);
    void didConnect(int index);
    void startConnectTimeout(double timeout);
    void endConnectTimeout();
    void setUpReadAndWriteSources();
    void setReadSourceSuspended(bool suspended);
    void setWriteSourceSuspended(bool suspended);
    void closeWithError(std::optional<ns::Error> error, bool notify = true);
    void maybeClose();

    void enqueueRead(std::shared_ptr<ReadPacket> packet);
    void maybeDequeueRead();
    void doReadData();
    void serveCurrentRead();
    std::uint8_t* readDestination(ReadPacket& packet, std::size_t& want);
    std::size_t copyFromReadAhead(bool& done, std::optional<ns::Error>& error);
    void doReadEOF();
    void completeCurrentRead();
    void flushReadDeliveries();
    void endCurrentRead();

    void maybeDequeueWrite();
    void doWriteData();
    void endCurrentWrite();

    void setUpTimer(Direction direction, double timeout);
    void transferTimedOut(Direction direction);
    void doTimeoutWithExtension(Direction direction, const std::shared_ptr<TransferPacket>& packet, double extension);
    std::shared_ptr<gcd::Source>& timerFor(Direction direction);
    std::shared_ptr<TransferPacket> currentTransfer(Direction direction) const;
    static std::uint32_t pausedFlag(Direction direction);

    void maybeStartTLS();
    void continueHandshake();
    bool pullCiphertext(bool& eof, std::optional<ns::Error>& error);
    void tlsReadEvent();
    void tlsWriteEvent();
    bool flushTLSOutput(std::optional<ns::Error>& error);
    void doWriteSecure();
    bool createReadAndWriteStream();
    bool enableBackgroundingOnSocketWithCaveat(bool caveat);

    std::uint32_t m_flags { 0 };
    std::uint16_t m_config { 0 };
    std::weak_ptr<AsyncSocketDelegate> m_delegate;
    gcd::QueuePtr m_delegateQueue;
    int m_socket4FD { -1 };
    int m_socket6FD { -1 };
    int m_connectIndex { 0 };
    ns::Data m_connectInterface4;
    ns::Data m_connectInterface6;
    gcd::QueuePtr m_socketQueue;
    gcd::QueuePtr m_lookupQueue;
    std::shared_ptr<gcd::Source> m_accept4Source;
    std::shared_ptr<gcd::Source> m_accept6Source;
    std::shared_ptr<gcd::Source> m_connectSource;  // writability of a pending connect
    std::shared_ptr<gcd::Source> m_connectTimer;
    std::shared_ptr<gcd::Source> m_readSource;
    std::shared_ptr<gcd::Source> m_writeSource;
    std::shared_ptr<gcd::Source> m_readTimer;
    std::shared_ptr<gcd::Source> m_writeTimer;
    std::deque<std::shared_ptr<ReadPacket>> m_readQueue;
    std::deque<std::shared_ptr<WritePacket>> m_writeQueue;
    std::shared_ptr<ReadPacket> m_currentRead;
    bool m_servingReads { false };  // doReadData is on the stack
    bool m_serveAgain { false };    // a read started meanwhile
    std::vector<ReadDelivery> m_readDeliveries;  // finished, not yet posted
    std::shared_ptr<WritePacket> m_currentWrite;
    unsigned long m_socketFDBytesAvailable { 0 };
    AsyncSocketPreBuffer m_preBuffer { 4096 };
    std::size_t m_readAheadLimit { kDefaultReadAheadLimit };
    std::string m_connectHost;
    std::unique_ptr<AsyncSocketTLS> m_tls;
    ns::Data m_tlsOutput;  // ciphertext the descriptor has not taken yet
    std::shared_ptr<net::InputStream> m_readStream;
    std::shared_ptr<net::OutputStream> m_writeStream;
    SocketQueueMark m_queueMark;  // which queues count as the socket queue
    std::any m_userData;
};
