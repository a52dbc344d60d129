#pragma once
// Evaluation of a certificate chain that a server presented (leaf first)
// against a policy and a set of trusted anchors, as the server-trust check
// of HTTPS and TLS needs it.
//
// Anchors are the system's (Debian's CA store) until anchor certificates are
// set; from then on only those are trusted, unless setAnchorCertificatesOnly
// (false) adds the system's back. An anchor need not be a root: a pinned
// leaf or intermediate set as anchor ends the chain there. Validity dates
// are checked against the real time, not a test's virtual clock.

#include "platform/security/Certificate.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace sec {

class Trust {
public:
    struct Policy {
        enum class Kind { SSLServer, BasicX509 };

        // A TLS server certificate; with a host name the certificate must
        // name it (DNS name or IP address, wildcards as RFC 6125 allows).
        static Policy sslServer(std::optional<std::string> host = std::nullopt) { return { Kind::SSLServer, std::move(host) }; }
        // Chain and validity only: no purpose and no name.
        static Policy basicX509() { return { Kind::BasicX509, std::nullopt }; }

        Kind kind { Kind::BasicX509 };
        std::optional<std::string> host;
    };

    // The platform's result values. A chain that verifies gives Unspecified
    // (no user setting decided it); Proceed is never produced here but counts
    // as valid where callers test results.
    enum class Result {
        Proceed = 1,
        Unspecified = 4,
        RecoverableTrustFailure = 5,  // untrusted, expired, wrong name, wrong purpose
        FatalTrustFailure = 6,        // broken signature, malformed, revoked
        OtherError = 7,               // nothing to evaluate, or the library failed
    };
    static bool isValid(Result result) { return result == Result::Proceed || result == Result::Unspecified; }

    Trust(std::vector<Certificate> chain, Policy policy);

    void setPolicy(Policy policy) { m_policy = std::move(policy); }
    void setAnchorCertificates(std::vector<Certificate> anchors);
    void setAnchorCertificatesOnly(bool only) { m_useSystemAnchors = !only; }

    Result evaluate();
    // Why the last evaluation failed, in the library's words ("certificate
    // has expired"); empty after a valid one.
    const std::string& errorText() const { return m_errorText; }

    // The chain the last evaluation built, leaf first and ending at the
    // anchor when one was reached; the presented chain before any evaluation.
    std::size_t certificateCount() const { return m_chain.size(); }
    std::optional<Certificate> certificateAtIndex(std::size_t index) const;

private:
    Result fail(Result result, std::string text);

    std::vector<Certificate> m_presented;
    std::vector<Certificate> m_chain;
    Policy m_policy;
    std::vector<Certificate> m_anchors;
    bool m_useSystemAnchors { true };
    std::string m_errorText;
};

}  // namespace sec
