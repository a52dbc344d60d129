#pragma once
// The TLS engine of an AsyncSocket: an OpenSSL session over two memory
// buffers, so that the socket keeps doing all reads and writes on its
// non-blocking descriptor. Ciphertext read from the descriptor goes in with
// feed(); what the engine wants sent comes out with takeOutput().

#include "platform/foundation/Error.h"
#include "platform/foundation/Data.h"
#include "platform/security/Certificate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ssl_st;
struct evp_pkey_st;
class AsyncSocketPreBuffer;

// What startTLS() is given. A client checks the peer's certificate chain
// against the system's anchors (or anchorCertificates) and its name against
// peerName, which defaults to the host the socket connected to.
struct AsyncSocketTLSSettings {
    bool isServer { false };
    std::optional<std::string> peerName;
    // Own identity (leaf first, then its chain) and its private key.
    std::vector<sec::Certificate> certificates;
    std::shared_ptr<evp_pkey_st> privateKey;
    // Trusted instead of the system's anchors when not empty.
    std::vector<sec::Certificate> anchorCertificates;
    // "kSSLProtocol3" or "kTLSProtocol1"; applies when neither bound is given.
    std::optional<std::string> level;
    // "kSSLProtocol3", "kTLSProtocol1", "kTLSProtocol11", "kTLSProtocol12";
    // other texts are not applied.
    std::optional<std::string> protocolVersionMin;
    std::optional<std::string> protocolVersionMax;
    // IANA cipher suite numbers, in order of preference.
    std::vector<std::uint16_t> cipherSuites;
    // Relaxed checks, each only by explicit choice. Any root or no chain
    // validation accepts any chain; validity dates are checked regardless of
    // the two "expired" settings.
    bool allowsAnyRoot { false };
    bool allowsExpiredRoots { false };
    bool allowsExpiredCertificates { false };
    bool validatesCertificateChain { true };
    // Skip the host name check (peerName still goes out as the server name).
    bool validatesPeerName { true };
};

class AsyncSocketTLS {
public:
    static constexpr const char* kErrorDomain = "kCFStreamErrorDomainSSL";
    static constexpr long kClosedAbort = -9806;
    static constexpr long kProtocolError = -9800;
    static constexpr long kCertificateChainInvalid = -9807;

    // Nothing (and `error` set) when a setting cannot be applied.
    static std::unique_ptr<AsyncSocketTLS> create(const AsyncSocketTLSSettings& settings,
                                                  const std::string& connectedHost, ns::Error& error);
    ~AsyncSocketTLS();
    AsyncSocketTLS(const AsyncSocketTLS&) = delete;
    AsyncSocketTLS& operator=(const AsyncSocketTLS&) = delete;

    void feed(const std::uint8_t* bytes, std::size_t length);
    // Appends what the engine has to send.
    void takeOutput(ns::Data& out);

    enum class Status { Done, WouldBlock, Failed };
    // On Done a client has also checked the server's chain and name.
    Status handshake(ns::Error& error);
    // Decrypts everything fed so far into `into`; false on a fatal error.
    // `closed` tells that the peer ended the session.
    bool readPlaintext(AsyncSocketPreBuffer& into, bool& closed, ns::Error& error);
    bool write(const std::uint8_t* bytes, std::size_t length, ns::Error& error);
    ssl_st* session() const { return m_ssl; }

private:
    AsyncSocketTLS() = default;
    bool checkPeer(ns::Error& error);
    ns::Error failure(long code, const std::string& reason);

    ssl_st* m_ssl { nullptr };
    AsyncSocketTLSSettings m_settings;
    std::string m_peerName;
};
