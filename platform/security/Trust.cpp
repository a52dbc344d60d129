/*
 * Checks a presented certificate chain with OpenSSL and turns the outcome into a platform result
 * and a text. Each evaluation picks a store of anchors, offers the certificates after the first as
 * untrusted helpers, applies the policy's purpose and name, and verifies. The chain the library
 * built then replaces the presented one, even when verification failed. Policy and anchors are
 * read only during an evaluation, so a changed setting needs another run.
 */
#include "platform/security/Trust.h"

#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <memory>

namespace sec {

namespace {

using Store = std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)>;

// The stack holds borrowed certificates: freeing it leaves them alone.
struct StackFree {
    void operator()(STACK_OF(X509)* stack) const { sk_X509_free(stack); }
};

// The system's anchors are loaded once and kept for the process; the store
// locks itself for concurrent lookups.
X509_STORE* systemStore()
{
    static X509_STORE* store = [] {
        X509_STORE* s = X509_STORE_new();
        if (s)
            X509_STORE_set_default_paths(s);
        ERR_clear_error();
        return s;
    }();
    return store;
}

// Without anchors of its own an evaluation shares the system store; otherwise it gets a fresh one,
// so that its anchors never reach other evaluations. With neither system nor own anchors the store
// is empty, and no chain verifies against it.
Store storeFor(bool useSystem, const std::vector<Certificate>& anchors)
{
    if (useSystem && anchors.empty()) {
        X509_STORE* shared = systemStore();
        // The returned owner frees one reference, so one is taken here first; without it the first
        // evaluation to end would destroy the store the process keeps.
        if (!shared || X509_STORE_up_ref(shared) != 1)
            return Store(nullptr, X509_STORE_free);
        return Store(shared, X509_STORE_free);
    }
    Store store(X509_STORE_new(), X509_STORE_free);
    if (!store || (useSystem && X509_STORE_set_default_paths(store.get()) != 1))
        return Store(nullptr, X509_STORE_free);
    for (const Certificate& anchor : anchors) {
        if (X509_STORE_add_cert(store.get(), anchor.x509()) != 1)
            return Store(nullptr, X509_STORE_free);
    }
    return store;
}

// Failures that no setting or user choice could turn into trust.
bool isFatal(int error)
{
    switch (error) {
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_CRL_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
    case X509_V_ERR_CERT_REVOKED:
        return true;
    default:
        return false;
    }
}

}  // namespace

// m_chain copies m_presented, not the parameter, which is already moved from; this relies on
// m_presented being declared first.
Trust::Trust(std::vector<Certificate> chain, Policy policy)
    : m_presented(std::move(chain))
    , m_chain(m_presented)
    , m_policy(std::move(policy))
{
}

// Replaces earlier anchors and switches the system's off, so setAnchorCertificatesOnly(false) has
// a lasting effect only when called afterwards.
void Trust::setAnchorCertificates(std::vector<Certificate> anchors)
{
    m_anchors = std::move(anchors);
    m_useSystemAnchors = false;
}

Trust::Result Trust::evaluate()
{
    m_chain = m_presented;
    m_errorText.clear();
    if (m_presented.empty())
        return fail(Result::OtherError, "no certificates to evaluate");

    Store store = storeFor(m_useSystemAnchors, m_anchors);
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(), X509_STORE_CTX_free);
    std::unique_ptr<STACK_OF(X509), StackFree> untrusted(sk_X509_new_null());
    if (!store || !context || !untrusted)
        return fail(Result::OtherError, "the trust store could not be set up");
    // The leaf at index 0 is passed on its own below; the rest only help to link it to an anchor
    // and gain no trust from being here.
    for (std::size_t i = 1; i < m_presented.size(); ++i) {
        if (!sk_X509_push(untrusted.get(), m_presented[i].x509()))
            return fail(Result::OtherError, "the trust store could not be set up");
    }
    if (X509_STORE_CTX_init(context.get(), store.get(), m_presented.front().x509(), untrusted.get()) != 1)
        return fail(Result::OtherError, "the trust store could not be set up");

    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context.get());
    if (!m_anchors.empty())
        X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_PARTIAL_CHAIN);
    if (m_policy.kind == Policy::Kind::SSLServer) {
        X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_SSL_SERVER);
        if (const auto& host = m_policy.host) {
            // The library skips the check for an empty name and would read
            // an address only up to a NUL byte: such names match nothing.
            // Only the subject alternative names count, never the subject's
            // common name.
            X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
            // Text that parses as an IP address stops at the first setter; a name such as
            // localhost fails there and goes on to the second.
            bool usable = !host->empty() && std::memchr(host->data(), '\0', host->size()) == nullptr
                && (X509_VERIFY_PARAM_set1_ip_asc(param, host->c_str()) == 1
                    || X509_VERIFY_PARAM_set1_host(param, host->data(), host->size()) == 1);
            if (!usable)
                return fail(Result::RecoverableTrustFailure, "the host name is not valid");
        }
    }

    int verified = X509_verify_cert(context.get());
    // The stack comes with its own references to the certificates, so sk_X509_pop_free must
    // release both; sk_X509_free would leak the certificates. With no built chain, m_chain stays
    // the presented one.
    if (STACK_OF(X509)* built = X509_STORE_CTX_get1_chain(context.get())) {
        m_chain.clear();
        for (int i = 0; i < sk_X509_num(built); ++i) {
            if (auto certificate = Certificate::fromX509(sk_X509_value(built, i)))
                m_chain.push_back(*certificate);
        }
        sk_X509_pop_free(built, X509_free);
    }
    if (verified == 1)
        return Result::Unspecified;
    int error = X509_STORE_CTX_get_error(context.get());
    // A failure without a verification code would otherwise be reported with the library's text
    // for success.
    if (error == X509_V_OK)
        return fail(Result::OtherError, "the chain could not be evaluated");
    return fail(isFatal(error) ? Result::FatalTrustFailure : Result::RecoverableTrustFailure,
                X509_verify_cert_error_string(error));
}

std::optional<Certificate> Trust::certificateAtIndex(std::size_t index) const
{
    if (index >= m_chain.size())
        return std::nullopt;
    return m_chain[index];
}

Trust::Result Trust::fail(Result result, std::string text)
{
    // Leave no failure on the thread's error queue for the next TLS call to
    // mistake for its own.
    ERR_clear_error();
    m_errorText = std::move(text);
    return result;
}

}  // namespace sec
