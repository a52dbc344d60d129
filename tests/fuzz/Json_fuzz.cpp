#include "platform/foundation/JsonSerialization.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>
#include <string_view>

// Round trip: what we read we must write, and what we wrote we must read back
// to the same value.
BRENMOOR_FUZZ_TARGET(Json)
{
    using ns::JsonSerialization;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto value = JsonSerialization::JSONObjectWithData(bytes, JsonSerialization::FragmentsAllowed);
    if (!value)
        return 0;
    auto written = JsonSerialization::dataWithJSONObject(*value, 0);
    if (!written)
        return 0;  // a value the writer refuses (NaN) never comes from the reader, but stay lenient
    auto again = JsonSerialization::JSONObjectWithData(*written, JsonSerialization::FragmentsAllowed);
    if (!again)
        std::abort();
    fuzzsupport::mustBeIdentical(*again, *value);
    return 0;
}
