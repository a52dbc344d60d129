/*
 * Holds what a challenge asks and the single answer to it. The first constructor leaves the method
 * at server trust; the second switches to HTTP Basic and keeps the failed reply. The sender
 * operations all go through answer, which records the first disposition and turns later ones down.
 */
#include "platform/net/AuthenticationChallenge.h"

#include "platform/foundation/Text.h"

namespace net {

AuthenticationChallenge::AuthenticationChallenge(std::string host, int port, sec::Trust serverTrust)
    : m_host(std::move(host))
    , m_port(port)
    , m_trust(std::move(serverTrust))
{
}

// The host is copied and not moved, because the trust policy below still needs it.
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

std::optional<std::string> AuthenticationChallenge::basicRealm(const HTTPURLResponse& response)
{
    auto offer = response.valueForHTTPHeaderField("WWW-Authenticate");
    if (!offer)
        return std::nullopt;
    // Matching is done on the lowered copy and the realm cut from the original, so it keeps its
    // case; both must have the same length.
    std::string lower = ns::asciiLowercase(*offer);
    std::size_t scheme = 0;
    while ((scheme = lower.find("basic", scheme)) != std::string::npos) {
        bool starts = scheme == 0 || lower[scheme - 1] == ' ' || lower[scheme - 1] == ',';
        bool ends = scheme + 5 == lower.size() || lower[scheme + 5] == ' ' || lower[scheme + 5] == ',';
        if (starts && ends)
            break;
        scheme += 5;
    }
    if (scheme == std::string::npos)
        return std::nullopt;
    // Starting at the scheme passes over earlier realms: in Digest realm="a", Basic realm="Staff"
    // the scheme is at 18, the match at 24, and Staff starts at 31.
    std::size_t realm = lower.find("realm=\"", scheme);
    if (realm == std::string::npos)
        return std::string();
    realm += 7;
    std::size_t close = offer->find('"', realm);
    return offer->substr(realm, close == std::string::npos ? std::string::npos : close - realm);
}

void AuthenticationChallenge::useCredential(URLCredential credential)
{
    // A credential that comes after another answer is dropped, so it never contradicts the
    // disposition.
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
