#pragma once
// The SMS-code cooldown shared by every screen that asks for a code: an end
// time (now + 90 s, whole epoch seconds) kept in the user default
// "qvm_society_sms_send_time", so it holds across screens and restarts.

#include <memory>

class M0001Data {
public:
    static constexpr long long kCooldownSeconds = 90;
    static constexpr const char* kExpireKey = "qvm_society_sms_send_time";

    static std::shared_ptr<M0001Data> manager();

    // Starts the cooldown from now.
    void smsSendExpireTime();
    // Seconds left, 0 when none (or no end time stored).
    long long smsTimeCheck() const;
};
