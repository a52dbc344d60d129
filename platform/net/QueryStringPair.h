#pragma once
// One key and value of a query string or form body, and the one place where
// parameters become such text (the HTTP clients differ only in which
// characters they escape: see Escaping).
//
// Parameters flatten into pairs: a dictionary's keys in ascending order as
// "key[nested]", an array's elements in order as "key[]", anything else as
// itself. "a" -> {"y": 2, "x": 1} and "b" -> [1, 2] give
// "a[x]=1&a[y]=2&b[]=1&b[]=2". Values that are not text are written as they
// print; a null value leaves the key alone, without "=".

#include "platform/foundation/Value.h"
#include "platform/net/TextEncoding.h"

#include <string_view>

#include <string>
#include <vector>

namespace net {

class QueryStringPair {
public:
    // Besides letters, digits and "-_.~", which are never escaped: what a
    // field and a value keep as they are, and what they escape although a
    // URL may hold it.
    struct Escaping {
        std::string_view fieldKeeps;
        std::string_view fieldEscapes;
        std::string_view valueKeeps;
        std::string_view valueEscapes;
    };

    QueryStringPair(std::string field, ns::Value value);

    const std::string& field() const { return m_field; }
    const ns::Value& value() const { return m_value; }

    // "field=value", each percent-escaped in the encoding as `escaping` says.
    std::string URLEncodedStringValueWithEncoding(TextEncoding::Code encoding, const Escaping& escaping) const;

    // The pairs of a value under a key ("" at the top).
    static std::vector<QueryStringPair> pairsFromKeyAndValue(const std::string& key, const ns::Value& value);
    // The default query string of parameters: every pair encoded, joined
    // with "&".
    static std::string queryStringFromParameters(const ns::Value& parameters, TextEncoding::Code encoding,
                                                 const Escaping& escaping);

private:
    std::string m_field;
    ns::Value m_value;
};

// A client's pairs: the pairs with that client's escaping built in.
template <const QueryStringPair::Escaping& kEscaping>
class ClientQueryStringPair final : public QueryStringPair {
public:
    using QueryStringPair::QueryStringPair;

    std::string URLEncodedStringValueWithEncoding(TextEncoding::Code encoding) const
    {
        return QueryStringPair::URLEncodedStringValueWithEncoding(encoding, kEscaping);
    }
    static std::string queryStringFromParameters(const ns::Value& parameters, TextEncoding::Code encoding)
    {
        return QueryStringPair::queryStringFromParameters(parameters, encoding, kEscaping);
    }
};

}  // namespace net
