#include "AFLib/AFQuoteParser.h"

#include "AFLib/AFOnDemandJson.h"
#include "platform/foundation/JsonSerialization.h"

#include <simdjson.h>

#include <string>

namespace {

namespace od = simdjson::ondemand;

// The parser reads past the end of its input: each thread copies the text
// into a buffer with room for that.
simdjson::padded_string_view padded(std::string_view json)
{
    thread_local std::string buffer;
    buffer.reserve(json.size() + simdjson::SIMDJSON_PADDING);
    buffer.assign(json);
    return simdjson::padded_string_view(buffer.data(), buffer.size(), buffer.capacity());
}

std::string_view trimmed(std::string_view token)
{
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' || token.back() == '\r'))
        token.remove_suffix(1);
    return token;
}

// A field's value as text; nullopt for a value the record leaves absent.
// False when the value is malformed.
bool textOf(od::value value, std::optional<std::string>& text)
{
    od::json_type type;
    if (value.type().get(type))
        return false;
    switch (type) {
    case od::json_type::string: {
        std::string_view string;
        if (value.get_string().get(string))
            return false;
        text.emplace(string);
        return true;
    }
    case od::json_type::number: {
        // A number the one-pass reader cannot take (an exponent of 20 digits
        // or more) is checked by the platform reader; its digits are kept.
        std::string_view token = trimmed(value.raw_json_token());
        double number;
        if (value.get_double().get(number)) {
            std::optional<ns::Value> parsed =
                ns::JsonSerialization::JSONObjectWithData(token, ns::JsonSerialization::FragmentsAllowed);
            if (!parsed || !parsed->is_number())
                return false;
        }
        text.emplace(token);
        return true;
    }
    case od::json_type::boolean: {
        bool flag;
        return !value.get_bool().get(flag);
    }
    case od::json_type::null: {
        bool isNull = false;
        return !value.is_null().get(isNull) && isNull;
    }
    default: return AFOnDemandJson::skipValue(value);  // an object or array: not kept
    }
}

// Once the root value has been read, nothing may follow it.
bool atEnd(od::document& document) { return document.current_location().error() == simdjson::OUT_OF_BOUNDS; }

bool readQuote(od::object object, AFQuote& quote)
{
    for (auto field : object) {
        std::string_view key;
        od::value value;
        if (field.unescaped_key().get(key) || field.value().get(value))
            return false;
        std::optional<std::string> text;
        if (!textOf(value, text))
            return false;
        std::optional<AFQuote::Field> known = AFQuote::fieldOf(key);
        if (!text) {
            if (known)
                quote.clear(*known);
        } else if (known) {
            quote.set(*known, std::move(*text));
        } else {
            quote.setOther(key, std::move(*text));
        }
    }
    return true;
}

}  // namespace

std::optional<AFQuote> AFQuoteParser::parseQuote(std::string_view json)
{
    od::document document;
    od::object object;
    if (AFOnDemandJson::threadParser().iterate(padded(json)).get(document) || document.get_object().get(object))
        return std::nullopt;
    AFQuote quote;
    if (!readQuote(object, quote) || !atEnd(document))
        return std::nullopt;
    return quote;
}

std::optional<std::vector<AFQuote>> AFQuoteParser::parseQuoteList(std::string_view json)
{
    od::document document;
    od::array array;
    if (AFOnDemandJson::threadParser().iterate(padded(json)).get(document) || document.get_array().get(array))
        return std::nullopt;
    std::vector<AFQuote> rows;
    for (auto element : array) {
        od::value value;
        od::json_type type;
        if (element.get(value) || value.type().get(type))
            return std::nullopt;
        if (type != od::json_type::object) {
            std::optional<std::string> ignored;
            if (!textOf(value, ignored))
                return std::nullopt;
            continue;
        }
        od::object object;
        if (value.get_object().get(object) || !readQuote(object, rows.emplace_back()))
            return std::nullopt;
    }
    if (!atEnd(document))
        return std::nullopt;
    return rows;
}
