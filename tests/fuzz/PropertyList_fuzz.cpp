#include "platform/foundation/PropertyList.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>
#include <string_view>

BRENMOOR_FUZZ_TARGET(PropertyList)
{
    using ns::PropertyList;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto value = PropertyList::propertyListWithData(bytes);
    if (!value)
        return 0;
    // Whatever was read must be writable in both formats without crashing,
    // and the binary form must read back as what was written: writing it
    // again gives the same bytes.
    (void)PropertyList::dataWithPropertyList(*value, PropertyList::Format::XML);
    auto written = PropertyList::dataWithPropertyList(*value, PropertyList::Format::Binary);
    if (!written)
        return 0;
    auto reread = PropertyList::propertyListWithData(*written);
    if (!reread || PropertyList::dataWithPropertyList(*reread, PropertyList::Format::Binary) != written)
        std::abort();
    return 0;
}
