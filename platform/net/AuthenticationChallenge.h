#pragma once
// An authentication challenge that a connection hands its delegate, which
// answers once with one of the sender operations below before the callback
// returns. Two kinds: server trust (during the TLS handshake, the chain the
// server presented) and HTTP authentication (a 401 reply asking for Basic
// credentials). A trust challenge left unanswered is cancelled; an HTTP one
// delivers the 401 reply as the response.

#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLCredential.h"
#include "platform/security/Trust.h"

#include <optional>
#include <string>

namespace net {

class AuthenticationChallenge {
public:
    enum class Disposition { Unanswered, UseCredential, PerformDefaultHandling, ContinueWithoutCredential, Cancel };

    static constexpr const char* kServerTrustMethod = "NSURLAuthenticationMethodServerTrust";
    static constexpr const char* kHTTPBasicMethod = "NSURLAuthenticationMethodHTTPBasic";

    // The realm of a 401 reply's Basic challenge ("" when it names none), or
    // nullopt when its WWW-Authenticate offers no Basic scheme.
    static std::optional<std::string> basicRealm(const HTTPURLResponse& response);

    // A server-trust challenge.
    AuthenticationChallenge(std::string host, int port, sec::Trust serverTrust);
    // An HTTP challenge: the 401 reply, and how many answers to this
    // request's challenges the server has refused so far.
    AuthenticationChallenge(std::string host, int port, std::string realm, long previousFailureCount,
                            HTTPURLResponse failureResponse);

    // The protection space.
    const std::string& host() const { return m_host; }
    int port() const { return m_port; }
    const char* authenticationMethod() const { return m_method; }
    const std::string& realm() const { return m_realm; }
    // The presented chain, leaf first, under the SSL server policy for the
    // host; a delegate may change its policy and anchors and evaluate it.
    // Empty for an HTTP challenge.
    sec::Trust& serverTrust() { return m_trust; }
    long previousFailureCount() const { return m_previousFailureCount; }
    const std::optional<HTTPURLResponse>& failureResponse() const { return m_failureResponse; }

    // The sender's answers. Using the credential for the trust accepts the
    // server; default handling (and continuing without a credential) accepts
    // it only when the chain is valid for the host against the system's
    // anchors; cancelling refuses it and the connection fails as cancelled.
    // For an HTTP challenge, useCredential sends the request again with the
    // credential; default handling and continuing without one deliver the
    // 401 reply; cancelling fails the load (-1012).
    void useCredentialForTrust() { answer(Disposition::UseCredential); }
    void useCredential(URLCredential credential);
    void performDefaultHandling() { answer(Disposition::PerformDefaultHandling); }
    void continueWithoutCredential() { answer(Disposition::ContinueWithoutCredential); }
    void cancel() { answer(Disposition::Cancel); }

    Disposition disposition() const { return m_disposition; }
    // The credential given with useCredential.
    const std::optional<URLCredential>& credential() const { return m_credential; }

private:
    bool answer(Disposition disposition);

    std::string m_host;
    int m_port { 0 };
    const char* m_method { kServerTrustMethod };
    std::string m_realm;
    sec::Trust m_trust;
    long m_previousFailureCount { 0 };
    std::optional<HTTPURLResponse> m_failureResponse;
    Disposition m_disposition { Disposition::Unanswered };
    std::optional<URLCredential> m_credential;
};

}  // namespace net
