#include "platform/net/AuthenticationChallenge.h"

namespace net {

AuthenticationChallenge::AuthenticationChallenge(std::string host, int port, sec::Trust serverTrust)
    : m_host(std::move(host))
    , m_port(port)
    , m_trust(std::move(serverTrust))
{
}

void AuthenticationChallenge::answer(Disposition disposition)
{
    // The first answer counts, as the platform's sender ignores later ones.
    if (m_disposition == Disposition::Unanswered)
        m_disposition = disposition;
}

}  // namespace net
