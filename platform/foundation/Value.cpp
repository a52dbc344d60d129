/*
 * Converts a dynamically typed Value to numbers, booleans and text, and reads dictionary entries
 * and bytes from it. Integer conversions share clampedInteger(), and strings go through the
 * parsers of Text.h; types with no numeric meaning give 0 or false. description() writes scalars
 * itself and passes containers to appendDescription(), which recurses and calls description()
 * again for non-string scalars.
 */
#include "platform/foundation/Value.h"

#include "platform/foundation/Text.h"

#include <charconv>
#include <climits>
#include <cmath>

namespace ns {

namespace {

template <typename T>
T clampDouble(double d, T lo, T hi)
{
    if (std::isnan(d))
        return 0;
    if (d <= static_cast<double>(lo))
        return lo;
    // LLONG_MAX rounds up to 2^63 as a double. The comparison must therefore include equality, or
    // 2^63 itself would reach the cast below and overflow it. Infinities end at the bounds too.
    if (d >= static_cast<double>(hi))
        return hi;
    return static_cast<T>(d);  // truncates toward zero
}

// Brings a value into [lo, hi]: with the int bounds, 3000000000 gives 2147483647.
long long clampedInteger(const Value& v, long long lo, long long hi)
{
    switch (v.type()) {
    case Value::value_t::number_integer: {
        const auto x = v.get<std::int64_t>();
        return x < lo ? lo : (x > hi ? hi : x);
    }
    case Value::value_t::number_unsigned: {
        // Compared as unsigned, because values above LLONG_MAX would turn negative if cast first.
        // The lower bound needs no test, since callers pass a negative lo.
        const auto x = v.get<std::uint64_t>();
        return x > static_cast<unsigned long long>(hi) ? hi : static_cast<long long>(x);
    }
    case Value::value_t::number_float:
        return clampDouble<long long>(v.get<double>(), lo, hi);
    case Value::value_t::boolean:
        return v.get<bool>() ? 1 : 0;
    case Value::value_t::string: {
        // Parsed in 64 bits and then clamped, so "3000000000" and the number 3000000000 give the
        // same int.
        const auto x = integerValue(std::string_view(v.get_ref<const std::string&>()));
        return x < lo ? lo : (x > hi ? hi : x);
    }
    default:
        return 0;
    }
}

// Characters an old-style property-list string may hold without quotes.
bool isBareStringChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$'
        || c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
}

void appendQuotedIfNeeded(std::string& out, const std::string& s)
{
    // An empty string needs quotes, or nothing would show in its place. Non-ASCII bytes also force
    // quotes but are copied unchanged.
    bool bare = !s.empty();
    for (char c : s)
        if (!isBareStringChar(c)) {
            bare = false;
            break;
        }
    if (bare) {
        out += s;
        return;
    }
    out += '"';
    for (char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    out += '"';
}

std::string dataDescription(const Value::binary_t& bytes)
{
    // "<01020304 05060708>": groups of four bytes, lower-case.
    std::string out = "<";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Five bytes give "<01020304 05>"; testing i first avoids a space after the bracket.
        if (i && i % 4 == 0)
            out += ' ';
        out += hexEncode(&bytes[i], 1);
    }
    out += '>';
    return out;
}

// Writes no indentation before its opening bracket, because the caller has already placed it. At
// level 0 the items stand at 4 spaces and the closing bracket at 0; a nested container's items
// stand at 8. Array items have commas between them, while each dictionary entry ends with a
// semicolon.
void appendDescription(std::string& out, const Value& v, int level, bool inContainer)
{
    const std::string indent(static_cast<std::size_t>(level) * 4, ' ');
    const std::string inner(static_cast<std::size_t>(level + 1) * 4, ' ');
    switch (v.type()) {
    case Value::value_t::array: {
        out += "(\n";
        for (std::size_t i = 0; i < v.size(); ++i) {
            out += inner;
            appendDescription(out, v[i], level + 1, true);
            if (i + 1 < v.size())
                out += ',';
            out += '\n';
        }
        out += indent + ")";
        break;
    }
    case Value::value_t::object: {
        out += "{\n";
        for (auto it = v.begin(); it != v.end(); ++it) {
            out += inner;
            appendQuotedIfNeeded(out, it.key());
            out += " = ";
            appendDescription(out, it.value(), level + 1, true);
            out += ";\n";
        }
        out += indent + "}";
        break;
    }
    case Value::value_t::string:
        if (inContainer)
            appendQuotedIfNeeded(out, v.get_ref<const std::string&>());
        else
            out += v.get_ref<const std::string&>();
        break;
    default:
        // Containers and strings are handled above, so description() does not call back into this
        // function from here.
        out += description(v);
    }
}

}  // namespace

// The cast loses nothing, because the value is already within int's range.
int intValue(const Value& v) { return static_cast<int>(clampedInteger(v, INT_MIN, INT_MAX)); }

long long integerValue(const Value& v) { return clampedInteger(v, LLONG_MIN, LLONG_MAX); }

long long longLongValue(const Value& v) { return clampedInteger(v, LLONG_MIN, LLONG_MAX); }

double doubleValue(const Value& v)
{
    switch (v.type()) {
    case Value::value_t::number_integer: return static_cast<double>(v.get<std::int64_t>());
    case Value::value_t::number_unsigned: return static_cast<double>(v.get<std::uint64_t>());
    case Value::value_t::number_float: return v.get<double>();
    case Value::value_t::boolean: return v.get<bool>() ? 1.0 : 0.0;
    case Value::value_t::string: return doubleValue(std::string_view(v.get_ref<const std::string&>()));
    default: return 0.0;
    }
}

float floatValue(const Value& v) { return static_cast<float>(doubleValue(v)); }

bool boolValue(const Value& v)
{
    switch (v.type()) {
    case Value::value_t::number_integer: return v.get<std::int64_t>() != 0;
    case Value::value_t::number_unsigned: return v.get<std::uint64_t>() != 0;
    // Any nonzero number is true, 0.5 and NaN included, whereas the text "0.5" is false by the
    // rules of Text.h.
    case Value::value_t::number_float: return v.get<double>() != 0.0;
    case Value::value_t::boolean: return v.get<bool>();
    case Value::value_t::string: return boolValue(std::string_view(v.get_ref<const std::string&>()));
    default: return false;
    }
}

std::string realDescription(double d)
{
    if (std::isnan(d))
        return "nan";
    if (std::isinf(d))
        return d < 0 ? "-inf" : "inf";
    char buf[64];
    const double magnitude = std::fabs(d);
    std::to_chars_result r;
    // Zero is tested separately because it lies below 1e-4. 3.0 gives "3" and 0.0001 stays fixed,
    // while 0.00001 gives "1e-05" and 1e16 gives "1e+16".
    if (magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e16))
        r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);  // shortest round trip
    else
        r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    // to_chars writes no terminating null, so the end comes from r.ptr.
    return std::string(buf, r.ptr);
}

std::string description(const Value& v)
{
    switch (v.type()) {
    // A string on its own comes out raw; inside a container the same text may be quoted and
    // escaped.
    case Value::value_t::string: return v.get<std::string>();
    case Value::value_t::number_integer: return std::to_string(v.get<std::int64_t>());
    case Value::value_t::number_unsigned: return std::to_string(v.get<std::uint64_t>());
    case Value::value_t::number_float: return realDescription(v.get<double>());
    case Value::value_t::boolean: return v.get<bool>() ? "1" : "0";
    case Value::value_t::null: return "<null>";
    case Value::value_t::binary: return dataDescription(v.get_binary());
    case Value::value_t::array:
    case Value::value_t::object: {
        std::string out;
        appendDescription(out, v, 0, false);
        return out;
    }
    default: return {};
    }
}

// The result points into dict, so it must not outlive it or be kept across changes to it. A value
// that is not a dictionary counts as having no keys.
const Value* find(const Value& dict, std::string_view key)
{
    if (!dict.is_object())
        return nullptr;
    auto it = dict.find(key);
    return it == dict.end() ? nullptr : &*it;
}

std::string stringForKey(const Value& dict, std::string_view key, std::string_view fallback)
{
    const Value* v = find(dict, key);
    // Other types are not converted: for {"n": 5}, the key "n" gives the fallback, not "5".
    if (v && v->is_string())
        return v->get<std::string>();
    return std::string(fallback);
}

Value makeData(const Data& bytes) { return Value::binary(bytes); }

Data dataOf(const Value& v)
{
    // Empty data and a value of another type both give an empty result; a caller that must tell
    // them apart tests is_binary() first, as UserDefaults::dataForKey() does.
    if (!v.is_binary())
        return {};
    const auto& b = v.get_binary();
    return Data(b.begin(), b.end());
}

}  // namespace ns
