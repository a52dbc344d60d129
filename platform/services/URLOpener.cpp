/*
 * Checks a URL against the rule for its intended use, then records it and either refuses it or
 * hands it to the application. Each public open method only decides whether the URL is allowed;
 * the private open() does the logging, recording and handing over for all of them. Log lines carry
 * a shortened form, while the recorded lists keep the full URL.
 */
#include "platform/services/URLOpener.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Records.h"
#include "platform/foundation/Text.h"
#include "platform/net/URL.h"
#include "platform/uikit/Application.h"

#include <algorithm>

namespace svc {

namespace {

std::string schemeOf(const std::string& url)
{
    auto colon = url.find(':');
    // No colon, or nothing before it, means no scheme. Lowercasing lets "TEL:12" match "tel".
    if (colon == std::string::npos || colon == 0)
        return {};
    return ns::asciiLowercase(url.substr(0, colon));
}

bool isPhoneNumber(std::string_view number)
{
    if (number.empty())
        return false;
    // Both tests are needed: the first limits the characters, the second demands a digit, so "+1
    // (23)" passes while "+-" and "12#3" do not.
    return std::all_of(number.begin(), number.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == ' ' || c == '(' || c == ')';
    }) && std::any_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

URLOpener& URLOpener::shared()
{
    static URLOpener opener;
    return opener;
}

void URLOpener::resetShared() { shared() = URLOpener(); }

bool URLOpener::isStoreURL(const std::string& url) { return schemeOf(url) == "itms-apps"; }

std::string URLOpener::schemeAndHost(const std::string& url)
{
    auto parsed = net::URL::fromString(url);
    // Text the parser rejects is cut down to its scheme and a colon, or to nothing without a
    // scheme, which keeps the remainder out of the log.
    if (!parsed)
        return schemeOf(url).empty() ? std::string() : schemeOf(url) + ":";
    return parsed->scheme() + "://" + parsed->host();
}

bool URLOpener::isWebURL(const std::string& url)
{
    auto parsed = net::URL::fromString(url);
    return parsed && (parsed->scheme() == "http" || parsed->scheme() == "https") && !parsed->host().empty();
}

bool URLOpener::openWebURL(const std::string& url) { return open(url, isWebURL(url), "web page"); }

bool URLOpener::openPhoneURL(const std::string& url)
{
    bool allowed = false;
    if (schemeOf(url) == "tel") {
        std::string_view number(url);
        number.remove_prefix(4);
        if (number.starts_with("//"))
            number.remove_prefix(2);
        allowed = isPhoneNumber(number);
    }
    return open(url, allowed, "phone call");
}

bool URLOpener::openStoreURL(const std::string& url) { return open(url, isStoreURL(url), "store page"); }

bool URLOpener::canOpenURL(const std::string& url) { return ui::Application::shared().canOpenURL(url); }

bool URLOpener::open(const std::string& url, bool allowed, const char* use)
{
    if (!allowed) {
        ns::log(std::string("URL refused for ") + use + ": " + schemeAndHost(url));
        ns::appendRecord(m_refused, url);
        return false;
    }
    ns::log(std::string("open ") + use + ": " + schemeAndHost(url));
    // Recorded before the application answers, so opened() lists what passed the check, whatever
    // the return value.
    ns::appendRecord(m_opened, url);
    return ui::Application::shared().openURL(url);
}

}  // namespace svc
