#include "platform/net/AuthenticationChallenge.h"

namespace net {

AuthenticationChallenge::AuthenticationChallenge(std::string host, int port, sec::Trust serverTrust)
    : m_host(std::move(host))
    , m_port(port)
    , m_trust(std::move(serverTrust))
{
}

AuthenticationChallenge::AuthenticationChallenge(std::string host, int port, std::string realm, long previousFailureCount,
                                                 HTTPURLResponse failureResponse)
    : m_host(host)
    , m_port(port)
    , m_method(kHTTPBasicMethod)
    , m_realm(std::move(realm))
    , m_trust({}, sec::Trust::Policy::sslServer(host))
    , m_previousFailureCount(previousFailureCount)
    , m_failureResponse(std::move(failureResponse))
{
}

void AuthenticationChallenge::useCredential(URLCredential credential)
{
    if (answer(Disposition::UseCredential))
        m_credential = std::move(credential);
}

bool AuthenticationChallenge::answer(Disposition disposition)
{
    // The first answer counts, as the platform's sender ignores later ones.
    if (m_disposition != Disposition::Unanswered)
        return false;
    m_disposition = disposition;
    return true;
}

}  // namespace net
