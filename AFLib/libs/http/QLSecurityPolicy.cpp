/*
 * Judges a server's certificate chain in two stages. The platform's evaluation comes first, and
 * its failure is final unless invalid certificates are allowed; the pinning mode then decides
 * whether certificates or public keys must also match. Pinned keys are derived from the pinned
 * certificates whenever those are set, so the two lists change together. Evaluation changes the
 * trust object it is given but not the policy.
 */
#include "AFLib/libs/http/QLSecurityPolicy.h"

#include "platform/foundation/Bundle.h"
#include "platform/security/Certificate.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::optional<sec::PublicKey> publicKeyOf(const ns::Data& der)
{
    auto certificate = sec::Certificate::fromDER(der);
    return certificate ? certificate->publicKey() : std::nullopt;
}

// Entries the trust cannot supply are skipped, so the result may be shorter than
// certificateCount().
std::vector<ns::Data> derChain(const sec::Trust& trust)
{
    std::vector<ns::Data> chain;
    for (std::size_t i = 0; i < trust.certificateCount(); ++i) {
        if (auto certificate = trust.certificateAtIndex(i))
            chain.push_back(certificate->der());
    }
    return chain;
}

}  // namespace

const std::vector<ns::Data>& QLSecurityPolicy::defaultPinnedCertificates()
{
    // The static initializer runs once, even with concurrent first callers. A resource directory
    // that cannot be opened gives an empty list, which is then kept for the life of the process.
    static const std::vector<ns::Data> certificates = [] {
        std::vector<std::filesystem::path> paths;
        std::error_code error;
        for (std::filesystem::directory_iterator entry(ns::Bundle::main().resourcePath(), error), end;
             !error && entry != end; entry.increment(error)) {
            if (entry->path().extension() == ".cer")
                paths.push_back(entry->path());
        }
        // Directory iteration has no specified order; sorting makes the list the same on each run.
        std::ranges::sort(paths);
        std::vector<ns::Data> read;
        for (const auto& path : paths) {
            std::ifstream file(path, std::ios::binary);
            ns::Data bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            // A file that did not open has its fail bit set and is left out.
            if (file.good() || file.eof())
                read.push_back(std::move(bytes));
        }
        return read;
    }();
    return certificates;
}

std::shared_ptr<QLSecurityPolicy> QLSecurityPolicy::defaultPolicy()
{
    return std::make_shared<QLSecurityPolicy>();
}

std::shared_ptr<QLSecurityPolicy> QLSecurityPolicy::policyWithPinningMode(unsigned mode)
{
    auto policy = std::make_shared<QLSecurityPolicy>();
    policy->m_pinningMode = mode;
    // Goes through the setter so that the public keys are derived as well; PublicKey mode compares
    // against those alone.
    policy->setPinnedCertificates(defaultPinnedCertificates());
    return policy;
}

void QLSecurityPolicy::setPinnedCertificates(std::optional<std::vector<ns::Data>> certificates)
{
    m_pinnedCertificates = std::move(certificates);
    if (!m_pinnedCertificates) {
        m_pinnedPublicKeys.reset();
        return;
    }
    // Entries without a usable key are dropped, so positions in the two lists need not correspond:
    // three entries, one of them unparsable, give two keys.
    std::vector<sec::PublicKey> keys;
    for (const ns::Data& der : *m_pinnedCertificates) {
        if (auto key = publicKeyOf(der))
            keys.push_back(std::move(*key));
    }
    m_pinnedPublicKeys = std::move(keys);
}

bool QLSecurityPolicy::evaluateServerTrust(sec::Trust& trust, const std::optional<std::string>& domain) const
{
    trust.setPolicy(m_validatesDomainName ? sec::Trust::Policy::sslServer(domain) : sec::Trust::Policy::basicX509());
    if (!sec::Trust::isValid(trust.evaluate()) && !m_allowInvalidCertificates)
        return false;
    // Taken before Certificate mode replaces the anchors and evaluates again, so the comparison
    // below uses the chain from the first evaluation.
    std::vector<ns::Data> serverCertificates = derChain(trust);

    switch (m_pinningMode) {
    case None:
        return true;
    case Certificate: {
        std::vector<sec::Certificate> anchors;
        for (const ns::Data& der : m_pinnedCertificates.value_or(std::vector<ns::Data> {})) {
            if (auto certificate = sec::Certificate::fromDER(der))
                anchors.push_back(*certificate);
        }
        trust.setAnchorCertificates(std::move(anchors));
        // This second evaluation must succeed even when invalid certificates are allowed; that
        // setting excuses only the first one.
        if (!sec::Trust::isValid(trust.evaluate()))
            return false;
        if (!m_validatesCertificateChain)
            return true;
        const auto& pinned = m_pinnedCertificates.value_or(std::vector<ns::Data> {});
        auto matches = std::ranges::count_if(serverCertificates, [&](const ns::Data& der) {
            return std::ranges::find(pinned, der) != pinned.end();
        });
        return static_cast<std::size_t>(matches) == serverCertificates.size();
    }
    case PublicKey: {
        std::vector<sec::PublicKey> chainKeys;
        for (const ns::Data& der : serverCertificates) {
            if (auto key = publicKeyOf(der))
                chainKeys.push_back(std::move(*key));
        }
        if (!m_validatesCertificateChain && !chainKeys.empty())
            chainKeys.erase(chainKeys.begin() + 1, chainKeys.end());  // the leaf's key alone
        std::size_t matches = 0;
        for (const sec::PublicKey& key : chainKeys)
            matches += static_cast<std::size_t>(std::ranges::count(m_pinnedPublicKeys.value_or(std::vector<sec::PublicKey> {}), key));
        // With a chain of three and only the leaf's key pinned, matches is 1: refused when the
        // whole chain is validated (1 is not 3), accepted otherwise. Requiring at least one match
        // keeps an empty chain from passing as 0 == 0.
        return matches > 0 && (!m_validatesCertificateChain || matches == serverCertificates.size());
    }
    // A mode outside the enum refuses every server.
    default:
        return false;
    }
}
