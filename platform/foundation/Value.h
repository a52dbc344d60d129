#pragma once
// The platform's property-list value model: dictionaries with string keys,
// arrays, strings, numbers (integer, real, boolean), data and null.
//
// Records cross the system as these values. Dictionaries iterate in sorted
// key order, data is stored as JSON binary, dates as seconds since 1970.

#include "platform/foundation/Data.h"
#include "platform/foundation/ValueFwd.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace ns {

// Numeric values of a value with the platform's rules: a string gives its
// leading number (0 when there is none), a number converts, anything else
// is 0 (reals truncate toward zero, out-of-range values clamp, booleans are
// 0 and 1). These are what the system's code calls where it reads numbers that
// are carried as text.
int intValue(const Value& v);
long long integerValue(const Value& v);
long long longLongValue(const Value& v);
float floatValue(const Value& v);
double doubleValue(const Value& v);
bool boolValue(const Value& v);

// The text of a value as "%@" prints it: strings as they are, numbers in the
// platform's shortest form, other values in their description form.
// Booleans print "1"/"0", null "<null>", data "<01020304 05>". Arrays and
// dictionaries use the platform's old-style form ("(\n    1,\n    x\n)",
// "{\n    key = value;\n}", four spaces per level, keys sorted); a string
// inside them is quoted unless it is only letters, digits and "_$+/:.-".
// Non-ASCII text stays UTF-8 (the platform writes "\U4e2d" escapes there).
std::string description(const Value& v);
// A real number as the platform prints it: the shortest text that reads back
// to the same double, fixed-point from 1e-4 to 1e16 ("1.5", "0.1", "3",
// "-0", "100000"), scientific outside ("1e+20", "1e-05").
std::string realDescription(double d);

// Dictionary lookups that never throw: a missing key, a non-dictionary or a
// non-string value give the fallback.
const Value* find(const Value& dict, std::string_view key);
std::string stringForKey(const Value& dict, std::string_view key, std::string_view fallback = {});

Value makeData(const Data& bytes);
Data dataOf(const Value& v);  // empty when v holds no data

}  // namespace ns
