#pragma once
// The sharing service's HTTP client: the sharing client's own client over
// the service's base URL, with a request time-out in whole seconds.

#include "social/platforms/CVSocialQLHTTPClient.h"

#include <cstdint>
#include <memory>

class CVSocialHttpClient : public CVSocialQLHTTPClient {
public:
    // Over CVSProtocol's base URL (made again when that setting changes).
    // Main thread only.
    static std::shared_ptr<CVSocialHttpClient> sharedClient();

    std::int32_t timeoutInterval() const { return m_timeoutInterval; }
    void setTimeoutInterval(std::int32_t seconds) { m_timeoutInterval = seconds; }

protected:
    friend class CVSocialQLHTTPClient;
    using CVSocialQLHTTPClient::CVSocialQLHTTPClient;

private:
    std::int32_t m_timeoutInterval { 60 };
};
