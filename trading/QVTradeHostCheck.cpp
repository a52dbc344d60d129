/*
 * Decides whether a host may be used as the trading server: first its form (IPv6, IPv4 or host
 * name), then the allow-list. Both have to pass, and `why` is written only on a refusal.
 */
#include "trading/QVTradeHostCheck.h"

#include "platform/foundation/Configuration.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"

#include <arpa/inet.h>

#include <cctype>

namespace {

constexpr std::size_t kMaxHostLength = 253;

bool isIPv4(const std::string& text)
{
    // inet_pton takes the whole text as one dotted address, so a port or path after it makes it
    // fail.
    in_addr address {};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool isIPv6(const std::string& text)
{
    in6_addr address {};
    return inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

// Labels of letters, digits and inner hyphens, 1 to 63 long, joined by dots.
bool isHostName(std::string_view text)
{
    if (text.empty() || text.size() > kMaxHostLength)
        return false;
    for (std::string_view label : ns::split(text, ".")) {
        // Refuses "a..b" for its empty label and "-a.com" for its hyphen.
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        // The cast matters because isalnum is undefined for negative char values.
        for (char c : label)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-'))
                return false;
    }
    return true;
}

bool isAllowed(const std::string& host)
{
    auto list = ns::Configuration::shared().value("trading.allowedHosts");
    // A missing or malformed setting refuses every host.
    if (!list || !list->is_array())
        return false;
    for (const ns::Value& entry : *list)
        if (entry.is_string() && ns::asciiLowercase(entry.get<std::string>()) == ns::asciiLowercase(host))
            return true;
    return false;
}

}  // namespace

std::optional<std::string> QVTradeHostCheck::accepted(std::string_view host, std::string& why)
{
    std::string text(host);
    bool v6 = isIPv6(text);
    if (!v6 && !isIPv4(text) && !isHostName(text)) {
        why = "交易服务器地址无效";
        return std::nullopt;
    }
    if (!isAllowed(text)) {
        why = ns::format("交易服务器 %@ 不在允许的列表中", text);
        return std::nullopt;
    }
    // The list is compared with the bare address; brackets are added only here, so "::1" becomes
    // "[::1]" and its colons cannot be taken for a port.
    return v6 ? "[" + text + "]" : text;
}
