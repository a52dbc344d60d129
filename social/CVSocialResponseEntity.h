#pragma once
// The result of every sharing operation, handed to the caller's completion.
// Codes: 200 success, 510 failed on some platforms (data: platform -> {"st"}),
// 5050 network failure, 5051 hand-over or login failed, 5052 cancelled by
// the user, 5053 no system account; any other is the server's status.

#include "platform/foundation/Error.h"
#include "social/platforms/CVJsonBase.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class CVSocialResponseEntity {
public:
    static constexpr int kSuccess = 200;
    static constexpr int kPlatformFailure = 510;
    static constexpr int kNetworkFailure = 5050;
    static constexpr int kHandOverFailure = 5051;
    static constexpr int kCancelled = 5052;
    static constexpr int kNoSystemAccount = 5053;

    int responseCode { 0 };
    // The action number of a server job (5 for a share a client made).
    int responseType { 0 };
    int viewControllerType { 0 };
    std::optional<std::string> message;
    std::optional<CVJsonValue> data;
    std::optional<ns::Error> error;

    // The fields that are set, as the text of a dictionary.
    std::string description() const;
};

using CVSocialCompletion = std::function<void(const CVSocialResponseEntity&)>;
