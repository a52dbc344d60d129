#pragma once
// The trading server's host comes from the configuration reply, a plain
// HTTP answer that anyone on the way could change, and every login and
// password goes to it. It is taken only when it is a bare host name or IP
// address (no scheme, port, path or user part) and is on the allow-list of
// the setting "trading.allowedHosts" (compared without regard to case).

#include <optional>
#include <string>
#include <string_view>

class QVTradeHostCheck {
public:
    // The host as it goes into a URL (an IPv6 address in brackets), or
    // nullopt with the reason in `why`.
    static std::optional<std::string> accepted(std::string_view host, std::string& why);
};
