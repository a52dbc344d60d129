#pragma once
// Secure random bytes and numbers from the kernel's generator, and UUID
// texts in the platform's upper-case form
// ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F").

#include "platform/foundation/Data.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace sec {

class Random {
public:
    static ns::Data bytes(std::size_t count);
    static std::uint32_t uint32();
    // A fresh random (version 4) UUID.
    static std::string uuidString();
};

}  // namespace sec
