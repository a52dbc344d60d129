#pragma once
// One key and value of a query string or form body, and the one place where
// parameters become such text.
//
// Parameters flatten into pairs: a dictionary's keys in ascending order as
// "key[nested]", an array's elements in order as "key[]", anything else as
// itself. "a" -> {"y": 2, "x": 1} and "b" -> [1, 2] give
// "a[x]=1&a[y]=2&b[]=1&b[]=2". Values that are not text are written as they
// print; a null value leaves the key alone, without "=".

#include "platform/foundation/Value.h"
#include "platform/net/TextEncoding.h"

#include <string>
#include <vector>

class QLQueryStringPair {
public:
    QLQueryStringPair(std::string field, ns::Value value);

    const std::string& field() const { return m_field; }
    const ns::Value& value() const { return m_value; }

    // "field=value", percent-escaped in the encoding: the value keeps only
    // ASCII letters, digits and "-_.~"; the field also keeps "[" and "]".
    std::string URLEncodedStringValueWithEncoding(net::TextEncoding::Code encoding) const;

    // The pairs of a value under a key ("" at the top).
    static std::vector<QLQueryStringPair> pairsFromKeyAndValue(const std::string& key, const ns::Value& value);
    // The default query string of parameters: every pair encoded, joined
    // with "&".
    static std::string queryStringFromParameters(const ns::Value& parameters, net::TextEncoding::Code encoding);

private:
    std::string m_field;
    ns::Value m_value;
};
