/*
 * Runs TLS over real loopback connections between two AsyncSocket objects and checks what their
 * delegates record. Certificates are made at run time under one test authority, which the client
 * settings name as their anchor. A test connects a TlsPair first, calls startTLS on both ends, and
 * then waits for both secured callbacks or for the client's disconnect with an error. Callbacks
 * arrive on the main queue, so results are awaited with waitFor; the descriptor, streams and
 * session are fetched inside performBlock on the socket's queue.
 */
#include "TcpTestSupport.h"

#include "platform/net/InputStream.h"
#include "platform/net/OutputStream.h"
#include "tests/fakes/TestCertificates.h"

#include <sys/ioctl.h>

using namespace tcptest;

namespace {

struct Certificates {
    sec::testing::Identity authority = sec::testing::makeAuthority("Socket Test CA");
    sec::testing::Identity localhost =
        sec::testing::makeServer("localhost", "DNS:localhost,IP:127.0.0.1", &authority);
    sec::testing::Identity wrongHost = sec::testing::makeServer("elsewhere.test", "DNS:elsewhere.test", &authority);
    sec::testing::Identity selfSigned = sec::testing::makeServer("localhost", "DNS:localhost", nullptr);
};

// Made on the first call and kept until the process ends. The case tables hold references to these
// identities, so they must outlive each test.
const Certificates& certificates()
{
    static Certificates made;
    return made;
}

// The server presents just the identity's own certificate with its key; the authority is left for
// the client to know as an anchor.
AsyncSocketTLSSettings serverSettings(const sec::testing::Identity& identity)
{
    AsyncSocketTLSSettings settings;
    settings.isServer = true;
    settings.certificates = { identity.certificate };
    settings.privateKey = identity.key;
    return settings;
}

// Names the test authority as the only anchor and leaves the other checks at their defaults. Tests
// that relax or restrict something start from these settings, so a single change decides the
// outcome.
AsyncSocketTLSSettings clientSettings()
{
    AsyncSocketTLSSettings settings;
    settings.anchorCertificates = { certificates().authority.certificate };
    return settings;
}

// An AsyncSocket listener on IPv4 loopback and an AsyncSocket client
// connected to it by name or address.
struct TlsPair {
    // Port 0 lets the system pick a free port, which is read back after the listener is bound. The
    // client's IPv6 is switched off because the listener is on the IPv4 loopback alone. The checks
    // are EXPECT, since the fatal ASSERT macros cannot be used in a constructor; tests therefore
    // assert that server is set before using it.
    explicit TlsPair(const char* host = "localhost")
    {
        ns::Error error;
        EXPECT_TRUE(listener->acceptOnInterface("127.0.0.1", 0, &error)) << error.localizedDescription();
        client->setIPv6Enabled(false);
        EXPECT_TRUE(client->connectToHost(host, listener->localPort(), 5.0, &error));
        // A client can see its connection before the accept is reported, so both sides are
        // awaited.
        EXPECT_TRUE(waitFor([&] { return clientDelegate->connects == 1 && serverDelegate->accepted.size() == 1; }));
        if (!serverDelegate->accepted.empty())
            server = serverDelegate->accepted.front();
    }
    // The sockets are closed first and the main queue is drained last, so callbacks already queued
    // there run while the delegates and sockets still exist.
    ~TlsPair()
    {
        client->disconnect();
        if (server)
            server->disconnect();
        listener->disconnect();
        drainMainQueue();
    }
    // True once both delegates have counted exactly one secured callback; a second callback on
    // either side would also make it fail.
    bool secure() { return waitFor([&] { return clientDelegate->secured == 1 && serverDelegate->secured == 1; }); }

    // The delegates are declared before the sockets, whose initialisers pass them to create.
    std::shared_ptr<RecordingDelegate> serverDelegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<RecordingDelegate> clientDelegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<AsyncSocket> listener = AsyncSocket::create(serverDelegate, gcd::Queue::main());
    std::shared_ptr<AsyncSocket> client = AsyncSocket::create(clientDelegate, gcd::Queue::main());
    // Null until the listener has accepted the client, and still null if that did not happen in
    // time.
    std::shared_ptr<AsyncSocket> server;
};

}  // namespace

// A short line and a long block go to the server while a short reply comes back, with reads and
// writes queued together. The terminator read must stop after its 12 bytes and leave the following
// 300000 to the read by length.
TEST(AsyncSocketTLS, SecuresBothSidesAndCarriesDataBothWays)
{
    TlsPair pair;
    ASSERT_TRUE(pair.server);
    pair.server->startTLS(serverSettings(certificates().localhost));
    pair.client->startTLS(clientSettings());
    ASSERT_TRUE(pair.secure());
    EXPECT_TRUE(pair.client->isSecure());
    EXPECT_TRUE(pair.server->isSecure());

    // Larger than one TLS record and than one socket buffer.
    std::string big(300000, 'x');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = char('a' + i % 26);
    pair.client->writeData(bytes("first line\r\n"), 5, 1);
    pair.client->writeData(bytes(big), 5, 2);
    pair.server->readDataToData(AsyncSocket::CRLFData(), 5, 10);
    pair.server->readDataToLength(big.size(), 5, 11);
    pair.server->writeData(bytes("reply"), 5, 3);
    pair.client->readDataToLength(5, 5, 12);
    ASSERT_TRUE(waitFor([&] { return pair.serverDelegate->reads.size() == 2 && pair.clientDelegate->reads.size() == 1; }));
    EXPECT_EQ(pair.serverDelegate->reads[0], "first line\r\n");
    EXPECT_EQ(pair.serverDelegate->reads[1], big);
    EXPECT_EQ(pair.clientDelegate->reads[0], "reply");
    EXPECT_EQ(pair.clientDelegate->writes, (std::vector<long> { 1, 2 }));

    // The peer's close reaches the other side as a disconnect.
    pair.server->disconnect();
    EXPECT_TRUE(waitFor([&] { return pair.clientDelegate->disconnects.size() == 1; }));
}

TEST(AsyncSocketTLS, ChecksTheServerUnlessRelaxedExplicitly)
{
    struct Case {
        const char* name;
        const sec::testing::Identity& identity;
        // Edits a copy of the normal client settings; an empty function keeps the full checks.
        std::function<void(AsyncSocketTLSSettings&)> relax;
        bool secures;
        // Last and with a default, so entries that connect by name can leave it out.
        const char* host = "localhost";
    } cases[] = {
        { "address in the certificate", certificates().localhost, [](AsyncSocketTLSSettings&) {}, true, "127.0.0.1" },
        { "address not in the certificate", certificates().selfSigned,
          [](AsyncSocketTLSSettings& s) { s.anchorCertificates = { certificates().selfSigned.certificate }; }, false,
          "127.0.0.1" },
        { "wrong host", certificates().wrongHost, [](AsyncSocketTLSSettings&) {}, false },
        { "self-signed", certificates().selfSigned, [](AsyncSocketTLSSettings&) {}, false },
        { "unknown authority with system anchors", certificates().localhost,
          [](AsyncSocketTLSSettings& s) { s.anchorCertificates.clear(); }, false },
        { "self-signed, any root allowed", certificates().selfSigned,
          [](AsyncSocketTLSSettings& s) { s.allowsAnyRoot = true; }, true },
        { "self-signed, chain not validated", certificates().selfSigned,
          [](AsyncSocketTLSSettings& s) { s.validatesCertificateChain = false; }, true },
        { "wrong host with its name given", certificates().wrongHost,
          [](AsyncSocketTLSSettings& s) { s.peerName = "elsewhere.test"; }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TlsPair pair(c.host);
        ASSERT_TRUE(pair.server);
        AsyncSocketTLSSettings settings = clientSettings();
        c.relax(settings);
        pair.server->startTLS(serverSettings(c.identity));
        pair.client->startTLS(settings);
        if (c.secures) {
            EXPECT_TRUE(pair.secure());
            // The checks below describe a refusal, so a case that secures ends here.
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return pair.clientDelegate->disconnects.size() == 1; }));
        const std::optional<ns::Error>& error = pair.clientDelegate->disconnects[0];
        ASSERT_TRUE(error);
        // A refused certificate is reported in the TLS error domain. Settings that cannot be
        // applied are reported in the socket's own domain instead, as the next test shows.
        EXPECT_EQ(error->domain(), AsyncSocketTLS::kErrorDomain);
        EXPECT_EQ(error->code(), AsyncSocketTLS::kCertificateChainInvalid);
        EXPECT_EQ(pair.clientDelegate->secured, 0);
        EXPECT_FALSE(pair.client->isSecure());
    }
}

// Names and numbers are treated differently here: a protocol name that is not known is passed over
// and the connection still secures, while an unknown cipher suite number makes it fail. A maximum
// given without a minimum is accepted.
TEST(AsyncSocketTLS, ProtocolSettingsThisSystemCannotOfferFailClearly)
{
    struct Case {
        const char* name;
        std::function<void(AsyncSocketTLSSettings&)> set;
        bool secures;
    } cases[] = {
        { "SSL 3 level", [](AsyncSocketTLSSettings& s) { s.level = "kSSLProtocol3"; }, false },
        { "TLS 1.0 level", [](AsyncSocketTLSSettings& s) { s.level = "kTLSProtocol1"; }, false },
        { "TLS 1.1 minimum", [](AsyncSocketTLSSettings& s) { s.protocolVersionMin = "kTLSProtocol11"; }, false },
        { "TLS 1.2 maximum only", [](AsyncSocketTLSSettings& s) { s.protocolVersionMax = "kTLSProtocol12"; }, true },
        { "unknown name not applied", [](AsyncSocketTLSSettings& s) { s.protocolVersionMin = "TLS9"; }, true },
        { "unknown cipher suite", [](AsyncSocketTLSSettings& s) { s.cipherSuites = { 0xfefe }; }, false },
        { "one TLS 1.2 suite", [](AsyncSocketTLSSettings& s) { s.cipherSuites = { 0xc02b }; }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TlsPair pair;
        ASSERT_TRUE(pair.server);
        // The certificates are valid for this client, so only the protocol or cipher setting can
        // decide the result.
        AsyncSocketTLSSettings settings = clientSettings();
        c.set(settings);
        pair.server->startTLS(serverSettings(certificates().localhost));
        pair.client->startTLS(settings);
        if (c.secures) {
            EXPECT_TRUE(pair.secure());
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return pair.clientDelegate->disconnects.size() == 1; }));
        const std::optional<ns::Error>& error = pair.clientDelegate->disconnects[0];
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), AsyncSocket::kErrorDomain);
        EXPECT_EQ(error->code(), AsyncSocket::kOtherError);
    }
}

// Reads and writes queued before startTLS finish in the clear, later ones
// after the handshake; the client's first handshake bytes arrive in the
// same read as its last plain line and reach the server's handshake.
TEST(AsyncSocketTLS, StartsInTheMiddleOfTheQueues)
{
    TlsPair pair;
    ASSERT_TRUE(pair.server);
    // The client's read and write before startTLS must complete in the clear, and the pair queued
    // after it must wait for the handshake. Equal tags on a read and a write do not clash, because
    // the delegate records them separately.
    pair.client->readDataToData(AsyncSocket::LFData(), 5, 1);
    pair.client->writeData(bytes("plain\n"), 5, 1);
    pair.client->startTLS(clientSettings());
    pair.client->startTLS(clientSettings());  // ignored: one request per connection
    pair.client->writeData(bytes("secret\n"), 5, 2);
    pair.client->readDataToData(AsyncSocket::LFData(), 5, 2);

    pair.server->writeData(bytes("hello\n"), 5, 10);
    // Wait until more than the plain line is waiting at the server.
    auto waiting = [&] {
        int count = 0;
        // The descriptor is only handed out on the socket's queue, so the ioctl runs there.
        // FIONREAD reports how many received bytes have not been read yet.
        pair.server->performBlock([&] { ::ioctl(pair.server->socketFD(), FIONREAD, &count); });
        return count;
    };
    // The plain line has 6 bytes, so a count above 6 means that handshake bytes are already lying
    // behind it. Only then does the server start reading, which makes one read pick up both.
    ASSERT_TRUE(waitFor([&] { return waiting() > 6; }));
    pair.server->readDataToData(AsyncSocket::LFData(), 5, 10);
    pair.server->startTLS(serverSettings(certificates().localhost));
    pair.server->readDataToData(AsyncSocket::LFData(), 5, 11);
    pair.server->writeData(bytes("welcome\n"), 5, 11);

    ASSERT_TRUE(pair.secure());
    ASSERT_TRUE(waitFor([&] { return pair.serverDelegate->reads.size() == 2 && pair.clientDelegate->reads.size() == 2; }));
    EXPECT_EQ(pair.serverDelegate->reads, (std::vector<std::string> { "plain\n", "secret\n" }));
    EXPECT_EQ(pair.clientDelegate->reads, (std::vector<std::string> { "hello\n", "welcome\n" }));
    EXPECT_EQ(pair.clientDelegate->readTags, (std::vector<long> { 1, 2 }));
    // Callbacks still queued are let through first, so that a second secured callback or a late
    // disconnect would be counted.
    drainMainQueue();
    EXPECT_EQ(pair.clientDelegate->secured, 1);
    EXPECT_TRUE(pair.clientDelegate->disconnects.empty());
}

// The descriptor, the stream pair and the TLS session are handed out on the
// socket queue only; streams kept past a close no longer touch the descriptor.
TEST(AsyncSocketTLS, HandsOutStreamsAndSessionOnTheSocketQueueOnly)
{
    TlsPair pair;
    ASSERT_TRUE(pair.server);
    // Off the socket's queue the three getters return null instead of an object that the queue
    // might be changing.
    EXPECT_EQ(pair.client->readStream(), nullptr);
    EXPECT_EQ(pair.client->writeStream(), nullptr);
    EXPECT_EQ(pair.client->sslContext(), nullptr);

    std::shared_ptr<net::InputStream> input;
    std::shared_ptr<net::OutputStream> output;
    EXPECT_FALSE(pair.client->enableBackgroundingOnSocket()) << "only on the socket queue";
    bool backgrounding = false;
    pair.client->performBlock([&] {
        input = pair.client->readStream();
        output = pair.client->writeStream();
        EXPECT_EQ(pair.client->readStream(), input);  // made once
        // There is no session before startTLS; the same getter returns one after the handshake.
        EXPECT_EQ(pair.client->sslContext(), nullptr);
        backgrounding = pair.client->enableBackgroundingOnSocket();
    });
    ASSERT_TRUE(input && output);
    EXPECT_TRUE(backgrounding);

    const std::string line = "through the stream\n";
    // Writing to the stream sends straight over the connection, so the server's ordinary line read
    // receives the text.
    EXPECT_EQ(output->write(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()), long(line.size()));
    pair.server->readDataToData(AsyncSocket::LFData(), 5, 1);
    ASSERT_TRUE(waitFor([&] { return pair.serverDelegate->reads.size() == 1; }));
    EXPECT_EQ(pair.serverDelegate->reads[0], line);

    pair.server->startTLS(serverSettings(certificates().localhost));
    pair.client->startTLS(clientSettings());
    ASSERT_TRUE(pair.secure());
    bool hasSession = false;
    pair.client->performBlock([&] { hasSession = pair.client->sslContext() != nullptr; });
    EXPECT_TRUE(hasSession);

    pair.client->disconnect();
    std::uint8_t byte = 0;
    // The test still holds both streams after the close. They must report an error, because the
    // system may already have given the descriptor's number to another file.
    EXPECT_EQ(input->read(&byte, 1), -1);
    EXPECT_EQ(output->write(&byte, 1), -1);
}

// Records arriving while decrypted bytes wait and no read is queued must be
// decrypted before a later read takes them.
TEST(AsyncSocketTLS, RecordsArrivingBetweenReadsAreDecrypted)
{
    TlsPair pair;
    ASSERT_TRUE(pair.server);
    pair.server->startTLS(serverSettings(certificates().localhost));
    pair.client->startTLS(clientSettings());
    ASSERT_TRUE(pair.secure());

    // These 8 bytes are sent in one write. The line read takes the first 4, and "two-" stays
    // behind in decrypted form with no read waiting for it.
    pair.server->writeData(bytes("one\ntwo-"), 5, 1);
    pair.client->readDataToData(AsyncSocket::LFData(), 5, 1);
    ASSERT_TRUE(waitFor([&] { return pair.clientDelegate->reads.size() == 1; }));
    pair.server->writeData(bytes("rest\n"), 5, 2);
    auto waiting = [&] {
        int count = 0;
        pair.client->performBlock([&] { ::ioctl(pair.client->socketFD(), FIONREAD, &count); });
        return count;
    };
    // Encrypted bytes of the second write are now at the descriptor while the decrypted ones are
    // still held.
    ASSERT_TRUE(waitFor([&] { return waiting() > 0; }));
    for (int i = 0; i < 20; ++i)
        pair.client->performBlock([] {});  // let the readiness event run
    // The line must be joined from the held "two-" and the decrypted "rest" with its newline.
    // Encrypted bytes put behind the held ones unchanged would give a different text or no line
    // end.
    pair.client->readDataToData(AsyncSocket::LFData(), 5, 2);
    ASSERT_TRUE(waitFor([&] { return pair.clientDelegate->reads.size() == 2; }));
    EXPECT_EQ(pair.clientDelegate->reads, (std::vector<std::string> { "one\n", "two-rest\n" }));
}
