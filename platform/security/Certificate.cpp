/*
 * Wraps OpenSSL certificates in shared ownership. DER and PEM input is parsed into a raw pointer,
 * which passes through adopt() and fromX509() to become a counted reference; the accessors then
 * read from it and return copies of their own.
 */
#include "platform/security/Certificate.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <climits>

namespace sec {

namespace {

std::optional<Certificate> adopt(X509* certificate)
{
    // A parse failure leaves nothing on the thread's error queue for the
    // next TLS call to mistake for its own.
    if (!certificate)
        ERR_clear_error();
    // fromX509() takes a reference of its own, so the parser's is released afterwards. Null passes
    // through both calls harmlessly.
    std::optional<Certificate> result = Certificate::fromX509(certificate);
    X509_free(certificate);
    return result;
}

ns::Data encoded(int size, auto encode)
{
    // The size comes from a first call with no buffer; zero or less means the encoding failed.
    if (size <= 0)
        return {};
    ns::Data out(static_cast<std::size_t>(size));
    // The encoder advances the pointer it is given, so it gets a copy of the start address.
    unsigned char* p = out.data();
    encode(&p);
    return out;
}

}  // namespace

std::optional<Certificate> Certificate::fromDER(ByteView der)
{
    if (der.empty() || der.size() > INT_MAX)
        return std::nullopt;
    const unsigned char* p = der.data();
    X509* certificate = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    // The parser leaves p just past what it read. Ending short of the buffer means trailing bytes,
    // and the certificate is freed here because adopt() is not reached.
    if (certificate && p != der.data() + der.size()) {
        X509_free(certificate);
        return std::nullopt;
    }
    return adopt(certificate);
}

std::optional<Certificate> Certificate::fromPEM(ByteView pem)
{
    if (pem.empty() || pem.size() > INT_MAX)
        return std::nullopt;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    if (!bio)
        return std::nullopt;
    return adopt(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

std::optional<Certificate> Certificate::fromX509(X509* certificate)
{
    if (!certificate || X509_up_ref(certificate) != 1)
        return std::nullopt;
    return Certificate(std::shared_ptr<X509>(certificate, X509_free));
}

ns::Data Certificate::der() const
{
    X509* certificate = m_x509.get();
    return encoded(i2d_X509(certificate, nullptr), [certificate](unsigned char** p) { i2d_X509(certificate, p); });
}

std::string Certificate::subjectSummary() const
{
    const X509_NAME* subject = X509_get_subject_name(m_x509.get());
    // Starting at -1 searches from the first entry.
    int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index >= 0) {
        unsigned char* text = nullptr;
        int size = ASN1_STRING_to_UTF8(&text, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
        // A negative size means the name could not be converted, and the whole subject is used
        // instead.
        if (size >= 0) {
            std::string name(reinterpret_cast<char*>(text), static_cast<std::size_t>(size));
            OPENSSL_free(text);
            return name;
        }
    }
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    // Dropping this flag keeps non-ASCII letters readable instead of escaped.
    if (!bio || X509_NAME_print_ex(bio.get(), subject, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0)
        return {};
    char* text = nullptr;
    long size = BIO_get_mem_data(bio.get(), &text);
    // The text belongs to the BIO, so it is copied before that is freed.
    return std::string(text, static_cast<std::size_t>(size));
}

std::optional<PublicKey> Certificate::publicKey() const
{
    // A borrowed pointer: the certificate keeps ownership, so it is not freed here.
    EVP_PKEY* key = X509_get0_pubkey(m_x509.get());
    if (!key)
        return std::nullopt;
    ns::Data der = encoded(i2d_PUBKEY(key, nullptr), [key](unsigned char** p) { i2d_PUBKEY(key, p); });
    if (der.empty())
        return std::nullopt;
    return PublicKey(std::move(der));
}

}  // namespace sec
