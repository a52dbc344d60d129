/*
 * Builds X.509 certificates in memory with OpenSSL, each with a fresh P-256 key. Both makers go
 * through issue, which fills in the fields, adds the extensions and signs last, with the issuer's
 * key or, without an issuer, the certificate's own. A failed step ends in need, which throws.
 * Chains are built from the top down, because a child takes its issuer's name and key.
 */
#include "tests/fakes/TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace sec::testing {

namespace {

void need(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

void addExtension(X509* certificate, X509V3_CTX* context, int nid, const std::string& value)
{
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, context, nid, value.c_str());
    need(extension && X509_add_ext(certificate, extension, -1) == 1, "extension");
    X509_EXTENSION_free(extension);
}

Identity issue(const std::string& commonName, const std::string& altNames, bool authority,
               const Identity* issuer, Validity validity)
{
    // The counter is shared by all certificates of the process, so two from one issuer differ in
    // serial number.
    static long serial = 1;
    std::shared_ptr<EVP_PKEY> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
    need(key && certificate, "allocation");
    X509* x = certificate.get();
    // Days become seconds relative to now: the default -1 gives -86400, a start one day ago, and
    // 30 gives 2592000. A negative toDays makes a certificate that has already expired.
    need(X509_set_version(x, X509_VERSION_3) == 1 && ASN1_INTEGER_set(X509_get_serialNumber(x), serial++) == 1
             && X509_gmtime_adj(X509_getm_notBefore(x), validity.fromDays * 86400)
             && X509_gmtime_adj(X509_getm_notAfter(x), validity.toDays * 86400)
             && X509_set_pubkey(x, key.get()) == 1,
         "fields");
    X509_NAME* subject = X509_get_subject_name(x);
    need(X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                    reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0) == 1,
         "subject");
    // Without an issuer the certificate names itself, which works only because its subject was set
    // just above.
    X509* issuerCertificate = issuer ? issuer->certificate.x509() : x;
    need(X509_set_issuer_name(x, X509_get_subject_name(issuerCertificate)) == 1, "issuer");

    X509V3_CTX context;
    X509V3_set_ctx(&context, issuerCertificate, x, nullptr, nullptr, 0);
    addExtension(x, &context, NID_basic_constraints, authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
    addExtension(x, &context, NID_key_usage, authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
    // The identifier is a hash of the public key, so the key must be set before this.
    addExtension(x, &context, NID_subject_key_identifier, "hash");
    // Copies the issuer's subject key identifier, which issue has put in every issuer it made.
    if (issuer)
        addExtension(x, &context, NID_authority_key_identifier, "keyid");
    if (!altNames.empty())
        addExtension(x, &context, NID_subject_alt_name, altNames);

    // The signature covers the fields and extensions, so nothing may change after it.
    need(X509_sign(x, issuer ? issuer->key.get() : key.get(), EVP_sha256()) > 0, "signature");
    auto shared = Certificate::fromX509(x);
    need(shared.has_value(), "sharing");
    return { *shared, key };
}

}  // namespace

Identity makeAuthority(const std::string& commonName, const Identity* issuer)
{
    return issue(commonName, {}, true, issuer, {});
}

Identity makeServer(const std::string& commonName, const std::string& altNames, const Identity* issuer,
                    Validity validity)
{
    return issue(commonName, altNames, false, issuer, validity);
}

std::string pem(const Certificate& certificate)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    need(bio && PEM_write_bio_X509(bio.get(), certificate.x509()) == 1, "PEM");
    char* text = nullptr;
    // The text still belongs to the BIO and has no terminating zero, so it is copied by size.
    long size = BIO_get_mem_data(bio.get(), &text);
    return std::string(text, static_cast<std::size_t>(size));
}

}  // namespace sec::testing
