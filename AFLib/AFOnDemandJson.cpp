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

// A string, true, false or null is checked by the one-pass reader as the
// kept fields are; a number it reads, too. For the rest (objects, arrays,
// numbers out of its range) it only finds the value's end: the platform
// reader checks what lies between.
bool AFOnDemandJson::skipValue(od::value value)
{
    od::json_type type;
    if (value.type().get(type))
        return false;
    switch (type) {
    case od::json_type::string: {
        std::string_view text;
        return !value.get_string().get(text);
    }
    case od::json_type::boolean: {
        bool flag;
        return !value.get_bool().get(flag);
    }
    case od::json_type::null: {
        bool null = false;
        return !value.is_null().get(null) && null;
    }
    case od::json_type::number: {
        double number;
        if (!value.get_double().get(number))
            return true;
        break;
    }
    default: break;
    }
    std::string_view raw;
    return rawJson(value, raw)
        && ns::JsonSerialization::JSONObjectWithData(raw, ns::JsonSerialization::FragmentsAllowed).has_value();
}
