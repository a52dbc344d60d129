#include "AFLib/AFOnDemandJson.h"

#include "platform/foundation/JsonSerialization.h"

namespace od = simdjson::ondemand;

od::parser& AFOnDemandJson::threadParser()
{
    thread_local od::parser parser;
    return parser;
}

bool AFOnDemandJson::rawJson(od::value value, std::string_view& raw)
{
    od::json_type type;
    if (value.type().get(type))
        return false;
    if (type == od::json_type::object) {
        od::object object;
        return !value.get_object().get(object) && !object.raw_json().get(raw);
    }
    if (type == od::json_type::array) {
        od::array array;
        return !value.get_array().get(array) && !array.raw_json().get(raw);
    }
    raw = value.raw_json_token();
    return true;
}

// The one-pass reader only finds the value's end; the platform reader
// checks what lies between.
bool AFOnDemandJson::skipValue(od::value value)
{
    std::string_view raw;
    return rawJson(value, raw)
        && ns::JsonSerialization::JSONObjectWithData(raw, ns::JsonSerialization::FragmentsAllowed).has_value();
}
