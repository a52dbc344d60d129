#pragma once
// A server-trust challenge: during the TLS handshake the connection hands
// the chain the server presented to its delegate, which answers once with
// one of the sender operations below. The answer must come before the
// delegate callback returns; a challenge left unanswered is cancelled.

#include "platform/security/Trust.h"

#include <string>

namespace net {

class AuthenticationChallenge {
public:
    enum class Disposition { Unanswered, UseCredential, PerformDefaultHandling, ContinueWithoutCredential, Cancel };

    static constexpr const char* kServerTrustMethod = "NSURLAuthenticationMethodServerTrust";

    AuthenticationChallenge(std::string host, int port, sec::Trust serverTrust);

    // The protection space.
    const std::string& host() const { return m_host; }
    int port() const { return m_port; }
    const char* authenticationMethod() const { return kServerTrustMethod; }
    // The presented chain, leaf first, under the SSL server policy for the
    // host; a delegate may change its policy and anchors and evaluate it.
    sec::Trust& serverTrust() { return m_trust; }
    long previousFailureCount() const { return 0; }

    // The sender's answers. Using the credential for the trust accepts the
    // server; default handling (and continuing without a credential) accepts
    // it only when the chain is valid for the host against the system's
    // anchors; cancelling refuses it and the connection fails as cancelled.
    void useCredentialForTrust() { answer(Disposition::UseCredential); }
    void performDefaultHandling() { answer(Disposition::PerformDefaultHandling); }
    void continueWithoutCredential() { answer(Disposition::ContinueWithoutCredential); }
    void cancel() { answer(Disposition::Cancel); }

    Disposition disposition() const { return m_disposition; }

private:
    void answer(Disposition disposition);

    std::string m_host;
    int m_port { 0 };
    sec::Trust m_trust;
    Disposition m_disposition { Disposition::Unanswered };
};

}  // namespace net
