#pragma once
// Bytes as the platform passes them around. Headers that only pass bytes
// include this instead of the full value model.

#include <cstdint>
#include <vector>

namespace ns {

using Data = std::vector<std::uint8_t>;

}  // namespace ns
