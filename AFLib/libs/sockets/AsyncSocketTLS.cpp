/*
 * Runs a TLS session entirely in memory, so the owning socket does the descriptor reads and writes
 * itself. create() turns the settings into a configured OpenSSL session or fails with an error and
 * no object. After that the caller repeats a cycle: feed() ciphertext in, call handshake() until
 * it stops answering WouldBlock, and send whatever takeOutput() hands back. Once the handshake is
 * done, readPlaintext() drains decrypted bytes into the pre-buffer and write() encrypts, its
 * result again leaving through takeOutput(). OpenSSL's per-thread error queue is shared by all
 * these calls, so it is emptied after set-up and whenever an error text is taken.
 */
#include "AFLib/libs/sockets/AsyncSocketTLS.h"

#include "AFLib/libs/sockets/AsyncSocketPreBuffer.h"
#include "platform/security/Trust.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <string_view>

namespace {

ns::Error setUpError(const char* reason)
{
    return ns::Error::make("AsyncSocketErrorDomain", 8, reason);
}

// The protocol names settings use; 0 for an unknown name.
int protocolVersion(const std::optional<std::string>& name)
{
    if (!name)
        return 0;
    if (*name == "kSSLProtocol3")
        return SSL3_VERSION;
    if (*name == "kTLSProtocol1")
        return TLS1_VERSION;
    if (*name == "kTLSProtocol11")
        return TLS1_1_VERSION;
    if (*name == "kTLSProtocol12")
        return TLS1_2_VERSION;
    return 0;
}

// Takes the oldest queued error, usually the root cause, and drops the rest, because a leftover
// entry would make a later SSL_get_error() misjudge an unrelated call. An empty answer makes
// failure() use its default text.
std::string lastOpenSSLError()
{
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return {};
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// Function-local statics are initialised once even when several threads arrive together. The
// contexts live as long as the process, and a failed creation stays null, which create() checks.
SSL_CTX* sharedContext(bool server)
{
    // One context per side for the process; every session sets its own
    // options on its SSL object.
    static SSL_CTX* client = SSL_CTX_new(TLS_client_method());
    static SSL_CTX* serverContext = SSL_CTX_new(TLS_server_method());
    return server ? serverContext : client;
}

}  // namespace

std::unique_ptr<AsyncSocketTLS> AsyncSocketTLS::create(const AsyncSocketTLSSettings& settings,
                                                       const std::string& connectedHost, ns::Error& error)
{
    // From here on every early return destroys the object, and its destructor frees the session if
    // one was made.
    std::unique_ptr<AsyncSocketTLS> tls(new AsyncSocketTLS());
    tls->m_settings = settings;
    SSL_CTX* context = sharedContext(settings.isServer);
    if (!context || !(tls->m_ssl = SSL_new(context))) {
        error = setUpError("Error in SSLCreateContext");
        return nullptr;
    }
    SSL* ssl = tls->m_ssl;
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    if (!in || !out) {
        // One of the two may exist, and BIO_free() accepts null. The session does not own them
        // yet, so they must be released here.
        BIO_free(in);
        BIO_free(out);
        error = setUpError("Error in SSLSetIOFuncs");
        return nullptr;
    }
    BIO_set_mem_eof_return(in, -1);  // an empty input means "wait", not end
    // The session takes ownership of both buffers here, so SSL_free() releases them too and no
    // later error path may free them itself.
    SSL_set_bio(ssl, in, out);
    settings.isServer ? SSL_set_accept_state(ssl) : SSL_set_connect_state(ssl);

    // A client checks the host it connected to unless told another name.
    tls->m_peerName = settings.peerName.value_or(settings.isServer ? std::string() : connectedHost);
    if (!settings.isServer && !tls->m_peerName.empty()) {
        // Server names are host names only; an address is checked, not sent.
        in6_addr address;
        // The buffer is large enough for either family. Only the parse result matters, the parsed
        // bytes are not used.
        bool isAddress = inet_pton(AF_INET, tls->m_peerName.c_str(), &address) == 1
            || inet_pton(AF_INET6, tls->m_peerName.c_str(), &address) == 1;
        if (!isAddress && SSL_set_tlsext_host_name(ssl, tls->m_peerName.c_str()) != 1) {
            error = setUpError("Error in SSLSetPeerDomainName");
            return nullptr;
        }
    }

    if (!settings.certificates.empty()) {
        // The leaf must be set before its key, since OpenSSL checks that the two match. The
        // remaining certificates follow as the chain, each with a reference of the session's own.
        bool ok = settings.privateKey && SSL_use_certificate(ssl, settings.certificates.front().x509()) == 1
            && SSL_use_PrivateKey(ssl, settings.privateKey.get()) == 1;
        for (std::size_t i = 1; ok && i < settings.certificates.size(); ++i)
            ok = SSL_add1_chain_cert(ssl, settings.certificates[i].x509()) == 1;
        if (!ok) {
            error = setUpError("Error in SSLSetCertificate");
            return nullptr;
        }
    }

    int minimum = 0;
    int maximum = 0;
    // In both variables 0 means that no bound was asked for. The level counts only when neither
    // bound is given, and a level other than these two leaves both at 0.
    if (settings.level && !settings.protocolVersionMin && !settings.protocolVersionMax) {
        if (*settings.level == "kSSLProtocol3" || *settings.level == "kTLSProtocol1")
            minimum = maximum = protocolVersion(settings.level);
    } else {
        minimum = protocolVersion(settings.protocolVersionMin);
        maximum = protocolVersion(settings.protocolVersionMax);
    }
    // This system's TLS library offers nothing older than TLS 1.2 at its
    // security level; asking for it must not quietly give something else.
    if ((minimum != 0 && minimum < TLS1_2_VERSION) || (maximum != 0 && maximum < TLS1_2_VERSION)) {
        error = setUpError("Error in SSLSetProtocolVersionMinMax: SSL 3.0, TLS 1.0 and TLS 1.1 are not available");
        return nullptr;
    }
    if (SSL_set_min_proto_version(ssl, minimum ? minimum : TLS1_2_VERSION) != 1
        || (maximum && SSL_set_max_proto_version(ssl, maximum) != 1)) {
        error = setUpError("Error in SSLSetProtocolVersionMinMax");
        return nullptr;
    }

    if (!settings.cipherSuites.empty()) {
        std::string tls12;
        std::string tls13;
        for (std::uint16_t suite : settings.cipherSuites) {
            // OpenSSL looks a suite up by its two wire bytes, high byte first: 0x1301 becomes
            // 0x13, 0x01.
            const unsigned char id[2] = { static_cast<unsigned char>(suite >> 8),
                                          static_cast<unsigned char>(suite & 0xff) };
            const SSL_CIPHER* cipher = SSL_CIPHER_find(ssl, id);
            if (!cipher) {
                error = setUpError("Error in SSLSetEnabledCiphers");
                return nullptr;
            }
            // TLS 1.3 suites are configured through a different call from older ones, so the names
            // are sorted into two colon-separated lists that keep the given order.
            std::string& list = std::string_view(SSL_CIPHER_get_version(cipher)) == "TLSv1.3" ? tls13 : tls12;
            list += (list.empty() ? "" : ":") + std::string(SSL_CIPHER_get_name(cipher));
        }
        bool ok = (tls12.empty() ? SSL_set_max_proto_version(ssl, TLS1_3_VERSION) == 1
                                 : SSL_set_cipher_list(ssl, tls12.c_str()) == 1)
            && SSL_set_ciphersuites(ssl, tls13.c_str()) == 1;
        // With no TLS 1.3 suite in the list, the session is capped at TLS 1.2, so that the
        // connection cannot settle on a version for which no suite was chosen.
        if (tls13.empty() && ok)
            ok = SSL_set_max_proto_version(ssl, TLS1_2_VERSION) == 1;
        if (!ok) {
            error = setUpError("Error in SSLSetEnabledCiphers");
            return nullptr;
        }
    }
    ERR_clear_error();
    return tls;
}

AsyncSocketTLS::~AsyncSocketTLS() { SSL_free(m_ssl); }

ns::Error AsyncSocketTLS::failure(long code, const std::string& reason)
{
    return ns::Error::make(kErrorDomain, code, reason.empty() ? "TLS handshake failed" : reason);
}

void AsyncSocketTLS::feed(const std::uint8_t* bytes, std::size_t length)
{
    if (length > 0)
        BIO_write(SSL_get_rbio(m_ssl), bytes, static_cast<int>(length));
}

void AsyncSocketTLS::takeOutput(ns::Data& out)
{
    BIO* bio = SSL_get_wbio(m_ssl);
    std::size_t pending = BIO_ctrl_pending(bio);
    if (pending == 0)
        return;
    // Output is appended: with 100 bytes already in `out` and 40 pending, it grows to 140 and the
    // read starts at 100. The final resize trims whatever the read did not fill.
    std::size_t at = out.size();
    out.resize(at + pending);
    int n = BIO_read(bio, out.data() + at, static_cast<int>(pending));
    out.resize(at + (n > 0 ? n : 0));
}

AsyncSocketTLS::Status AsyncSocketTLS::handshake(ns::Error& error)
{
    int result = SSL_do_handshake(m_ssl);
    if (result == 1)
        return checkPeer(error) ? Status::Done : Status::Failed;
    int reason = SSL_get_error(m_ssl, result);
    // Not a failure: the engine needs more input. The caller sends what takeOutput() gives, feeds
    // the reply and calls again.
    if (reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE)
        return Status::WouldBlock;
    error = failure(kProtocolError, lastOpenSSLError());
    return Status::Failed;
}

// The server's chain goes through the same trust evaluation as HTTPS.
bool AsyncSocketTLS::checkPeer(ns::Error& error)
{
    if (m_settings.isServer || m_settings.allowsAnyRoot || !m_settings.validatesCertificateChain)
        return true;
    std::vector<sec::Certificate> chain;
    // On a client this chain starts with the server's own certificate. The list belongs to the
    // session and must not be freed here. Without one, the evaluation gets an empty chain.
    if (STACK_OF(X509)* presented = SSL_get_peer_cert_chain(m_ssl)) {
        for (int i = 0; i < sk_X509_num(presented); ++i) {
            if (auto certificate = sec::Certificate::fromX509(sk_X509_value(presented, i)))
                chain.push_back(*certificate);
        }
    }
    std::optional<std::string> host;
    if (m_settings.validatesPeerName)
        host = m_peerName;
    sec::Trust trust(chain, sec::Trust::Policy::sslServer(host));
    if (!m_settings.anchorCertificates.empty())
        trust.setAnchorCertificates(m_settings.anchorCertificates);
    if (sec::Trust::isValid(trust.evaluate()))
        return true;
    error = failure(kCertificateChainInvalid, "The server's certificate is not trusted: " + trust.errorText());
    return false;
}

bool AsyncSocketTLS::readPlaintext(AsyncSocketPreBuffer& into, bool& closed, ns::Error& error)
{
    closed = false;
    for (;;) {
        // 16384 bytes is the largest plaintext of one TLS record, so each read has room for a
        // whole record. Room is checked again per round because the previous record used some up.
        into.ensureCapacityForWrite(16384);
        int n = SSL_read(m_ssl, into.writeBuffer(), 16384);
        if (n > 0) {
            into.didWrite(n);
            continue;
        }
        int reason = SSL_get_error(m_ssl, n);
        // The normal way out of the loop: everything that was fed and is complete has been
        // decrypted. A partial record stays in the engine until more is fed.
        if (reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE)
            return true;
        // The peer sent its closing alert. Plaintext decrypted in earlier rounds is already in
        // `into`, so the caller should consume it before acting on `closed`.
        if (reason == SSL_ERROR_ZERO_RETURN) {
            closed = true;
            return true;
        }
        error = failure(kProtocolError, lastOpenSSLError());
        return false;
    }
}

bool AsyncSocketTLS::write(const std::uint8_t* bytes, std::size_t length, ns::Error& error)
{
    // The output is memory, so the engine takes everything at once.
    int n = SSL_write(m_ssl, bytes, static_cast<int>(length));
    if (n == static_cast<int>(length))
        return true;
    error = failure(kProtocolError, lastOpenSSLError());
    return false;
}
