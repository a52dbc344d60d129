#pragma once
// The product site's account posts (login, registration, recovery, SMS
// codes) made off the main thread: the blocking AFNetManager call runs on a
// global queue and the classified reply comes back on the main queue, so
// the screen keeps drawing its busy overlay meanwhile.

#include "platform/foundation/Value.h"

#include <functional>
#include <optional>
#include <string>

class AFNetManager;

class ProductSiteCall {
public:
    // Shown when the site cannot be reached or answers something unreadable.
    static constexpr const char* kNetworkFailure = "网络请求异常，请稍后再试!";

    struct Reply {
        bool reached { false };  // a JSON object came back
        bool success { false };  // ... and its code reads 200
        ns::Value body;
        std::string info;        // the site's message, or kNetworkFailure
    };
    using Completion = std::function<void(const Reply& reply)>;
    using Call = std::function<std::optional<std::string>(AFNetManager& site)>;

    static Reply classify(const std::optional<std::string>& body);
    // Runs `call` on a global queue; `completion` on the main queue.
    static void run(Call call, Completion completion);
};
