#pragma once
// What several fuzz targets check of what a reader hands on.

#include "platform/foundation/Value.h"

#include <cstdlib>

namespace fuzzsupport {

// Whatever a reader keeps is stored and shown: it must be valid text.
inline void mustSerialise(const ns::Value& value)
{
    try {
        (void)value.dump();
    } catch (...) {
        std::abort();
    }
}

}  // namespace fuzzsupport
