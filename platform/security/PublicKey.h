#pragma once
// The public key of a certificate. Two keys are equal when their
// SubjectPublicKeyInfo encodings (algorithm, parameters and key) are the
// same bytes, which is what pinning compares.

#include "platform/foundation/Data.h"

#include <utility>

namespace sec {

class PublicKey {
public:
    // The DER encoding of the SubjectPublicKeyInfo.
    const ns::Data& der() const { return m_der; }

    bool operator==(const PublicKey& other) const = default;

private:
    friend class Certificate;
    explicit PublicKey(ns::Data der) : m_der(std::move(der)) {}

    ns::Data m_der;
};

}  // namespace sec
