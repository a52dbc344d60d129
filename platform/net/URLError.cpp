/*
 * Builds the errors of the URL domain: make() pairs a code with fixed text from descriptionFor(),
 * adds the caller's failure reason and, where known, the URL that failed.
 */
#include "platform/net/URLError.h"

#include "platform/foundation/Value.h"

namespace net {

namespace {

const char* descriptionFor(URLError::Code code)
{
    // There is no default label, so a compiler can warn when a new code lacks its text; a value
    // outside the enum still reaches the fallback below. The texts are not unique: BadURL and
    // UnsupportedURL share one, as do Cancelled and UserCancelledAuthentication, so callers must
    // tell errors apart by code.
    switch (code) {
    case URLError::Cancelled: return "cancelled";
    case URLError::BadURL: return "unsupported URL";
    case URLError::TimedOut: return "The request timed out.";
    case URLError::UnsupportedURL: return "unsupported URL";
    case URLError::CannotFindHost: return "A server with the specified hostname could not be found.";
    case URLError::CannotConnectToHost: return "Could not connect to the server.";
    case URLError::NetworkConnectionLost: return "The network connection was lost.";
    case URLError::HTTPTooManyRedirects: return "too many HTTP redirects";
    case URLError::ResourceUnavailable: return "resource unavailable";
    case URLError::BadServerResponse: return "bad server response";
    case URLError::UserCancelledAuthentication: return "cancelled";
    case URLError::CannotDecodeContentData: return "cannot decode raw data";
    case URLError::RequestBodyStreamExhausted: return "request body stream exhausted";
    case URLError::SecureConnectionRequired: return "The resource could not be loaded because a secure connection is required.";
    case URLError::SecureConnectionFailed: return "An SSL error has occurred and a secure connection to the server cannot be made.";
    case URLError::ServerCertificateUntrusted: return "The certificate for this server is invalid.";
    case URLError::Unknown: break;
    }
    return "unknown error";
}

}  // namespace

ns::Error URLError::make(Code code, const std::string& failingURL, std::string failureReason)
{
    ns::Error error = ns::Error::make(ns::Error::kURLDomain, code, descriptionFor(code), std::move(failureReason));
    // Without a URL the key stays absent, rather than present with an empty string.
    if (!failingURL.empty())
        error.userInfo()[ns::Error::kFailingURLKey] = failingURL;
    return error;
}

}  // namespace net
