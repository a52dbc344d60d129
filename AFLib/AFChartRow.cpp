/*
 * Keeps each field as a text plus a kind, and converts that pair to and from dictionaries, display
 * text and floats. The kind decides how the text is read: String and Number texts are shown as
 * they stand, while Json text is parsed again on each use. One key table, walked by index, ties
 * the fields to their dictionary names in both directions.
 */
#include "AFLib/AFChartRow.h"

#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/Text.h"

#include <cmath>

namespace {

// Indexed by Field, so the order here must match the enum; otherwise values would land under the
// wrong field.
constexpr const char* kKeys[AFChartRow::kFieldCount] = { "Open", "High", "Low", "Close", "Volume", "UpdateTime" };

// A number text of the "%@" form back to the JSON number it came from.
ns::Value numberOf(const std::string& text)
{
    std::optional<ns::Value> v = ns::JsonSerialization::JSONObjectWithData(text, ns::JsonSerialization::FragmentsAllowed);
    // Text that does not parse as JSON still gives a number, through the plain text conversion.
    return v ? *v : ns::Value(ns::doubleValue(text));
}

}  // namespace

int AFChartRow::fieldOf(std::string_view key)
{
    for (int i = 0; i < kFieldCount; ++i)
        if (key == kKeys[i])
            return i;
    return -1;
}

const char* AFChartRow::keyOf(Field field) { return kKeys[field]; }

std::string AFChartRow::description(Field field) const
{
    if (kind[field] != Kind::Json)
        return text[field];
    std::optional<ns::Value> v = ns::JsonSerialization::JSONObjectWithData(text[field], ns::JsonSerialization::FragmentsAllowed);
    return v ? ns::description(*v) : std::string();
}

float AFChartRow::floatValue(Field field) const
{
    if (kind[field] == Kind::Missing)
        return 0;
    float f = kind[field] == Kind::Json ? ns::floatValue(description(field)) : ns::floatValue(text[field]);
    // An infinite or NaN reading becomes 0, since one such value would spread through any running
    // sum made from it.
    return std::isfinite(f) ? f : 0.0f;
}

void AFChartRow::setNumber(Field field, double value)
{
    kind[field] = Kind::Number;
    text[field] = ns::description(ns::Value(value));
}

void AFChartRow::setNumber(Field field, long long value)
{
    kind[field] = Kind::Number;
    text[field] = ns::description(ns::Value(value));
}

ns::Value AFChartRow::toValue() const
{
    ns::Value dict = ns::Value::object();
    for (int i = 0; i < kFieldCount; ++i) {
        switch (kind[i]) {
        case Kind::Missing:
            break;
        case Kind::String:
            dict[kKeys[i]] = text[i];
            break;
        case Kind::Number:
            dict[kKeys[i]] = numberOf(text[i]);
            break;
        case Kind::Json:
            // Text that fails to parse leaves the key in place with a null value, whereas a
            // Missing field has no key.
            dict[kKeys[i]] = ns::JsonSerialization::JSONObjectWithData(text[i], ns::JsonSerialization::FragmentsAllowed)
                                 .value_or(ns::Value());
            break;
        }
    }
    return dict;
}

AFChartRow AFChartRow::fromValue(const ns::Value& dict)
{
    AFChartRow row;
    if (!dict.is_object())
        return row;
    for (int i = 0; i < kFieldCount; ++i) {
        const ns::Value* v = ns::find(dict, kKeys[i]);
        if (!v)
            continue;
        if (v->is_string()) {
            row.kind[i] = Kind::String;
            row.text[i] = v->get<std::string>();
        } else if (v->is_number()) {
            row.kind[i] = Kind::Number;
            row.text[i] = ns::description(*v);
        } else {
            row.kind[i] = Kind::Json;
            // Kept as JSON source, not display text, so that toValue can rebuild the value by
            // parsing it.
            row.text[i] = v->dump();
        }
    }
    return row;
}
