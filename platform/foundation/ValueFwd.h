#pragma once
// The value type by name only, for headers that take or return values by
// reference or declare functions with them. Code that builds, reads or copies
// values includes platform/foundation/Value.h.

#include "platform/foundation/Data.h"

#include <nlohmann/json_fwd.hpp>

namespace ns {

using Value = nlohmann::json;

}  // namespace ns
