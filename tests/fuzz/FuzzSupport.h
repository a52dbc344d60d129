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

// Two values the same in kind and text: equality alone takes 2 for 2.0.
inline void mustBeIdentical(const ns::Value& a, const ns::Value& b)
{
    try {
        if (a.dump() != b.dump())
            std::abort();
    } catch (...) {
        std::abort();
    }
}

}  // namespace fuzzsupport
