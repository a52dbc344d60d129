#pragma once
// Opens URLs outside the app, by use, so that a URL from a server can only
// ever open a web page:
//   openWebURL    http and https only (server-given addresses);
//   openPhoneURL  "tel:" with a phone number (the fixed support hotline);
//   openStoreURL  the store's own "itms-apps" scheme (the fixed store page).
// Anything else is refused. Both outcomes are recorded; the log names the
// scheme and host only, never the path or query (the newest ns::kRecordLimit
// of each are kept). Opening hands the URL to
// ui::Application, which records it and never runs a program or a shell.

#include <string>
#include <vector>

namespace svc {

class URLOpener {
public:
    static URLOpener& shared();
    // Tests: forgets what was opened and refused.
    static void resetShared();

    bool openWebURL(const std::string& url);
    bool openPhoneURL(const std::string& url);
    bool openStoreURL(const std::string& url);
    // Whether an app on the device answers the URL's scheme (the configured
    // set of ui::Application::openableSchemes).
    bool canOpenURL(const std::string& url);

    const std::vector<std::string>& opened() const { return m_opened; }
    const std::vector<std::string>& refused() const { return m_refused; }

    // Whether the URL is a web page (http or https with a host), or a store
    // page (the store's own scheme): what openWebURL and openStoreURL take.
    static bool isWebURL(const std::string& url);
    static bool isStoreURL(const std::string& url);
    // "scheme://host" of a URL, for logs; "" when it is not a URL.
    static std::string schemeAndHost(const std::string& url);

private:
    bool open(const std::string& url, bool allowed, const char* use);

    std::vector<std::string> m_opened;
    std::vector<std::string> m_refused;
};

}  // namespace svc
