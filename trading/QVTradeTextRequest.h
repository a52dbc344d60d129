#pragma once
// One GET to the trading server whose reply is a short text. The URL is
// logged with its encoded values masked (CommunityLog). The completion runs
// on the main queue: `reached` is false on a transport failure or an error
// status; `text` is nullopt when the body is not text. Cancelling the
// returned operation ends it with a failure.

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLHTTPRequestOperation;

class QVTradeTextRequest {
public:
    struct Reply {
        bool reached { false };
        std::optional<std::string> text;
    };
    using Completion = std::function<void(const Reply& reply)>;

    static std::shared_ptr<QLHTTPRequestOperation> get(const std::string& url, Completion completion);
};
