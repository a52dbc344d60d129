#pragma once
// An X.509 certificate, made from DER or PEM bytes. Copies share the parsed
// certificate; a Certificate is never empty.

#include "platform/foundation/Data.h"
#include "platform/security/ByteView.h"
#include "platform/security/PublicKey.h"

#include <openssl/types.h>

#include <memory>
#include <optional>
#include <string>

namespace sec {

class Certificate {
public:
    // nullopt when the bytes are not exactly one DER certificate (trailing
    // bytes included).
    static std::optional<Certificate> fromDER(ByteView der);
    // The first certificate of PEM text; nullopt when there is none.
    static std::optional<Certificate> fromPEM(ByteView pem);
    // Shares a certificate that the TLS layer got from the library (takes
    // its own reference); nullopt for null.
    static std::optional<Certificate> fromX509(X509* certificate);

    ns::Data der() const;
    // A short human-readable name: the subject's common name, or the whole
    // subject in one line when it has none.
    std::string subjectSummary() const;
    // nullopt when the library does not know the key's algorithm.
    std::optional<PublicKey> publicKey() const;

    X509* x509() const { return m_x509.get(); }

private:
    explicit Certificate(std::shared_ptr<X509> x509) : m_x509(std::move(x509)) {}

    std::shared_ptr<X509> m_x509;
};

}  // namespace sec
