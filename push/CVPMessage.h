#pragma once
// A remote notification as the push client reads it: the push service's
// message id ("d"), the click policy ("p": 0 report the click now, 1 with the
// next report, 2 never; anything else 0), the alert text and badge of "aps",
// and the time it was read (seconds since 1970, of the installed clock).

#include "platform/foundation/ValueFwd.h"

#include <optional>
#include <string>

class CVPMessage {
public:
    CVPMessage() = default;
    explicit CVPMessage(const ns::Value& payload);

    // Carries a message id of the push service.
    bool isFromCorvane() const { return !msgId.empty(); }
    // "Message id [..] alert [..] badge [..] p [..]"
    std::string description() const;

    std::string msgId;
    long long clickPolicy { 0 };
    std::optional<std::string> alert;
    long long badge { 0 };
    double ts { 0 };
};
