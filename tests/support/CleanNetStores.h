#pragma once
// Empties the process's cookie store and response cache for one test, and
// again when it ends: both outlive a test, and a later test's server may get
// the same loopback port and paths.

#include "platform/net/HTTPCookieStorage.h"
#include "platform/net/URLCache.h"

namespace testsupport {

class CleanNetStores {
public:
    CleanNetStores() { clear(); }
    ~CleanNetStores() { clear(); }
    CleanNetStores(const CleanNetStores&) = delete;
    CleanNetStores& operator=(const CleanNetStores&) = delete;

    static void clear()
    {
        net::HTTPCookieStorage& storage = net::HTTPCookieStorage::sharedHTTPCookieStorage();
        for (const net::HTTPCookie& cookie : storage.cookies())
            storage.deleteCookie(cookie);
        net::URLCache::sharedURLCache().removeAllCachedResponses();
    }
};

}  // namespace testsupport
