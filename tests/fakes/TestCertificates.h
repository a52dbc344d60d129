#pragma once
// Certificates made in the test, so that nothing secret or expiring is
// checked in: an authority, servers it signs, self-signed servers.
// Failures throw, which fails the calling test.

#include "platform/security/Certificate.h"

#include <openssl/types.h>

#include <memory>
#include <string>

namespace sec::testing {

// A certificate with the private key that can sign others.
struct Identity {
    Certificate certificate;
    std::shared_ptr<EVP_PKEY> key;
};

// Days from now.
struct Validity {
    long fromDays { -1 };
    long toDays { 30 };
};

// Self-signed, or an intermediate authority when an issuer is given.
Identity makeAuthority(const std::string& commonName, const Identity* issuer = nullptr);
// altNames in the configuration syntax: "DNS:localhost,IP:127.0.0.1".
// Without an issuer the certificate signs itself.
Identity makeServer(const std::string& commonName, const std::string& altNames, const Identity* issuer,
                    Validity validity = {});

std::string pem(const Certificate& certificate);

}  // namespace sec::testing
