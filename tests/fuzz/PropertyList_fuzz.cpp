#include "platform/foundation/PropertyList.h"
#include "tests/fuzz/FuzzTarget.h"

#include <string_view>

BRENMOOR_FUZZ_TARGET(PropertyList)
{
    using ns::PropertyList;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto value = PropertyList::propertyListWithData(bytes);
    if (!value)
        return 0;
    // Whatever was read must be writable in both formats without crashing.
    (void)PropertyList::dataWithPropertyList(*value, PropertyList::Format::Binary);
    (void)PropertyList::dataWithPropertyList(*value, PropertyList::Format::XML);
    return 0;
}
