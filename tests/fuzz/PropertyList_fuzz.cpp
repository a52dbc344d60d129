#include "platform/foundation/PropertyList.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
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
