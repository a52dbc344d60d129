#pragma once
// Decides whether the certificate chain a TLS server presents is trusted:
// standard evaluation for the host, optionally pinned to certificates or to
// their public keys.
//
// Every policy checks that the certificate names the host it is asked for,
// the default one included; accepting a chain for any host
// (setValidatesDomainName(false)) or an invalid chain
// (setAllowInvalidCertificates(true)) happens only when a caller asks.
//
// A policy is read by the connections that share it; change it only while
// none evaluates with it.

#include "platform/foundation/Data.h"
#include "platform/security/PublicKey.h"
#include "platform/security/Trust.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLSecurityPolicy {
public:
    enum SSLPinningMode : unsigned { None = 0, PublicKey = 1, Certificate = 2 };

    // The DER bytes of every "*.cer" resource of the main bundle, in name
    // order; read once per process. Unreadable files contribute nothing.
    static const std::vector<ns::Data>& defaultPinnedCertificates();
    // No pinning.
    static std::shared_ptr<QLSecurityPolicy> defaultPolicy();
    // The mode, pinned to defaultPinnedCertificates().
    static std::shared_ptr<QLSecurityPolicy> policyWithPinningMode(unsigned mode);

    QLSecurityPolicy() = default;

    unsigned SSLPinningMode() const { return m_pinningMode; }
    void setSSLPinningMode(unsigned mode) { m_pinningMode = mode; }
    // In pinning modes: whether every certificate of the chain must be
    // pinned (true) or one match is enough.
    bool validatesCertificateChain() const { return m_validatesCertificateChain; }
    void setValidatesCertificateChain(bool on) { m_validatesCertificateChain = on; }
    bool allowInvalidCertificates() const { return m_allowInvalidCertificates; }
    void setAllowInvalidCertificates(bool on) { m_allowInvalidCertificates = on; }
    bool validatesDomainName() const { return m_validatesDomainName; }
    void setValidatesDomainName(bool on) { m_validatesDomainName = on; }

    // DER certificates; setting them derives pinnedPublicKeys() (nullopt
    // for nullopt; entries that are no certificate contribute no key).
    const std::optional<std::vector<ns::Data>>& pinnedCertificates() const { return m_pinnedCertificates; }
    void setPinnedCertificates(std::optional<std::vector<ns::Data>> certificates);
    const std::optional<std::vector<sec::PublicKey>>& pinnedPublicKeys() const { return m_pinnedPublicKeys; }

    // True to trust the server. Sets the trust's policy (and, pinning
    // certificates, its anchors) as a side effect. Without a host the name is
    // not checked.
    bool evaluateServerTrust(sec::Trust& trust, const std::optional<std::string>& domain = std::nullopt) const;

private:
    unsigned m_pinningMode { None };
    bool m_validatesCertificateChain { true };
    std::optional<std::vector<ns::Data>> m_pinnedCertificates;
    bool m_allowInvalidCertificates { false };
    bool m_validatesDomainName { true };
    std::optional<std::vector<sec::PublicKey>> m_pinnedPublicKeys;
};
