#pragma once
// The platform's URL error domain ("NSURLErrorDomain"): its codes and the
// errors a connection reports.

#include "platform/foundation/Error.h"

#include <string>

namespace net {

class URLError {
public:
    enum Code : long {
        Unknown = -1,
        Cancelled = -999,
        BadURL = -1000,
        TimedOut = -1001,
        UnsupportedURL = -1002,
        CannotFindHost = -1003,
        CannotConnectToHost = -1004,
        NetworkConnectionLost = -1005,
        HTTPTooManyRedirects = -1007,
        ResourceUnavailable = -1008,
        BadServerResponse = -1011,
        UserCancelledAuthentication = -1012,
        CannotDecodeContentData = -1016,
        RequestBodyStreamExhausted = -1021,
        SecureConnectionRequired = -1022,
        SecureConnectionFailed = -1200,
        ServerCertificateUntrusted = -1202,
    };

    // An error of the domain with the platform's description and, when a URL
    // is given, the failing URL under ns::Error::kFailingURLKey.
    static ns::Error make(Code code, const std::string& failingURL = {}, std::string failureReason = {});
};

}  // namespace net
