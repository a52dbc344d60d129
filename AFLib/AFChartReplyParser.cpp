#include "AFLib/AFChartReplyParser.h"

#include "AFLib/AFOnDemandJson.h"
#include "platform/foundation/JsonSerialization.h"

#include <simdjson.h>

namespace {

namespace od = simdjson::ondemand;

// More significant digits than simdjson reads right: past 19 its doubles
// are wrong (a fixed 20-digit decimal reads 0, or a tiny fraction).
bool hasLongMantissa(std::string_view token)
{
    std::size_t digits = 0;
    bool leading = true;
    for (char c : token) {
        if (c == 'e' || c == 'E')
            break;
        if (c < '0' || c > '9' || (leading && c == '0'))
            continue;
        leading = false;
        ++digits;
    }
    return digits > 19;
}

// A number in its "%@" form; false (nothing consumed) when simdjson cannot
// read it right. Each kind is read by the value's own getter.
bool readNumber(od::value value, std::string& text)
{
    od::number_type type;
    if (value.get_number_type().get(type) || hasLongMantissa(value.raw_json_token()))
        return false;
    switch (type) {
    case od::number_type::signed_integer: {
        std::int64_t n;
        if (value.get_int64().get(n))
            return false;
        text = std::to_string(n);
        return true;
    }
    case od::number_type::unsigned_integer: {
        std::uint64_t n;
        if (value.get_uint64().get(n))
            return false;
        text = std::to_string(n);
        return true;
    }
    default: {
        double n;
        if (value.get_double().get(n))
            return false;
        text = ns::description(ns::Value(n));
        return true;
    }
    }
}

// Reads one field value into the row; false when it is not valid JSON.
bool readField(od::value value, AFChartRow& row, int field)
{
    od::json_type type;
    if (value.type().get(type))
        return false;
    std::string& text = row.text[field];
    if (type == od::json_type::string) {
        std::string_view s;
        if (value.get_string().get(s))
            return false;
        text.assign(s);
        row.kind[field] = AFChartRow::Kind::String;
        return true;
    }
    if (type == od::json_type::number && readNumber(value, text)) {
        row.kind[field] = AFChartRow::Kind::Number;
        return true;
    }
    // A number out of simdjson's range is read as the platform reader reads it.
    std::string_view raw;
    if (!AFOnDemandJson::rawJson(value, raw))
        return false;
    std::optional<ns::Value> parsed =
        ns::JsonSerialization::JSONObjectWithData(raw, ns::JsonSerialization::FragmentsAllowed);
    if (!parsed)
        return false;
    if (parsed->is_number()) {
        text = ns::description(*parsed);
        row.kind[field] = AFChartRow::Kind::Number;
    } else {
        text = parsed->dump();
        row.kind[field] = AFChartRow::Kind::Json;
    }
    return true;
}

bool readRow(od::value element, AFChartRow& row)
{
    od::json_type type;
    if (element.type().get(type))
        return false;
    if (type != od::json_type::object)
        return AFOnDemandJson::skipValue(element);
    od::object object;
    if (element.get_object().get(object))
        return false;
    for (auto member : object) {
        od::field field;
        if (std::move(member).get(field))
            return false;
        std::string_view key;
        if (field.unescaped_key().get(key))
            return false;
        int index = AFChartRow::fieldOf(key);
        if (!(index < 0 ? AFOnDemandJson::skipValue(field.value()) : readField(field.value(), row, index)))
            return false;
    }
    return true;
}

// The reply's rows as records of one kind (bars or time-share points).
template <typename Record>
std::optional<std::vector<Record>> recordsOf(std::optional<std::vector<AFChartRow>> parsed)
{
    if (!parsed)
        return std::nullopt;
    std::vector<Record> records;
    records.reserve(parsed->size());
    for (AFChartRow& row : *parsed)
        records.push_back(Record::fromRow(std::move(row)));
    return records;
}

}  // namespace

std::optional<std::vector<AFChartRow>> AFChartReplyParser::rows(std::string& body)
{
    if (body.empty())
        return std::nullopt;
    body.reserve(body.size() + simdjson::SIMDJSON_PADDING);
    od::document doc;
    if (AFOnDemandJson::threadParser().iterate(simdjson::padded_string_view(body.data(), body.size(), body.capacity())).get(doc))
        return std::nullopt;
    od::array array;
    if (doc.get_array().get(array))
        return std::nullopt;
    std::vector<AFChartRow> out;
    for (auto element : array) {
        od::value value;
        if (std::move(element).get(value))
            return std::nullopt;
        AFChartRow& row = out.emplace_back();
        if (!readRow(value, row))
            return std::nullopt;
    }
    // Anything after the array is trailing garbage.
    const char* rest = nullptr;
    if (doc.current_location().get(rest) == simdjson::SUCCESS)
        return std::nullopt;
    return out;
}

std::optional<AFKLineBars> AFChartReplyParser::kLineBars(std::string& body)
{
    return recordsOf<AFKLineBar>(rows(body));
}

std::optional<AFTimePoints> AFChartReplyParser::timePoints(std::string& body)
{
    return recordsOf<AFTimePoint>(rows(body));
}
