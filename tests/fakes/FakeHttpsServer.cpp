/*
 * Serves HTTPS by handing the base class an httplib SSL server whose setup callback loads the
 * identity's certificate, its key and then the intermediates.
 */
#include "tests/fakes/FakeHttpsServer.h"

#include <httplib.h>
#include <openssl/ssl.h>

namespace fakes {

namespace {

std::unique_ptr<httplib::Server> tlsServer(const sec::testing::Identity& identity, std::vector<sec::Certificate> intermediates)
{
    return std::make_unique<httplib::SSLServer>([identity, intermediates](SSL_CTX& context) {
        // The certificate goes in first, so OpenSSL checks the key against it and a mismatched
        // pair fails here, not at a client's handshake.
        if (SSL_CTX_use_certificate(&context, identity.certificate.x509()) != 1
            || SSL_CTX_use_PrivateKey(&context, identity.key.get()) != 1)
            return false;
        // Appended in the order given, leaf's issuer first.
        for (const sec::Certificate& certificate : intermediates) {
            // add1: the context takes a reference of its own.
            if (SSL_CTX_add1_chain_cert(&context, certificate.x509()) != 1)
                return false;
        }
        return true;
    });
}

}  // namespace

FakeHttpsServer::FakeHttpsServer(const sec::testing::Identity& identity, std::vector<sec::Certificate> intermediates,
                                 std::size_t workers)
    : FakeHttpServer(tlsServer(identity, std::move(intermediates)), "https", "localhost", workers)
{
}

}  // namespace fakes
