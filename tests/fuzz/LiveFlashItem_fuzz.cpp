#include "quotes/M1005Udp.h"
#include "tests/fuzz/FuzzTarget.h"

#include "platform/foundation/Value.h"

#include <cstdlib>

// A datagram gives an object item or nothing, and the level filter takes
// any object.
BRENMOOR_FUZZ_TARGET(LiveFlashItem)
{
    auto item = M1005Udp::itemFromDatagram(ns::Data(data, data + size));
    if (!item)
        return 0;
    if (!item->is_object())
        std::abort();
    M1005Udp::filterDateWithDict(*item);
    return 0;
}
