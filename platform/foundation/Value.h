#pragma once
// The platform's property-list value model: dictionaries with string keys,
// arrays, strings, numbers (integer, real, boolean), data and null.
//
// Records cross the system as these values. Dictionaries iterate in sorted
// key order, data is stored as JSON binary, dates as seconds since 1970.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ns {

using Value = nlohmann::json;
using Data = std::vector<std::uint8_t>;

// Numeric values of a value with the platform's rules: a string gives its
// leading number (0 when there is none), a number converts, anything else
// is 0. These are what the system's code calls where it reads numbers that
// are carried as text.
int intValue(const Value& v);
long long integerValue(const Value& v);
long long longLongValue(const Value& v);
float floatValue(const Value& v);
double doubleValue(const Value& v);
bool boolValue(const Value& v);

// The text of a value as "%@" prints it: strings as they are, numbers in the
// platform's shortest form, other values in their description form.
std::string description(const Value& v);

// Dictionary lookups that never throw: a missing key, a non-dictionary or a
// non-string value give the fallback.
const Value* find(const Value& dict, std::string_view key);
std::string stringForKey(const Value& dict, std::string_view key, std::string_view fallback = {});

Value makeData(const Data& bytes);
Data dataOf(const Value& v);  // empty when v holds no data

}  // namespace ns
