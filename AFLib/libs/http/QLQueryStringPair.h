#pragma once
// The HTTP library's query strings: the platform's pairs (see
// platform/net/QueryStringPair.h) with this library's escaping: a value
// keeps only ASCII letters, digits and "-_.~"; a field also keeps "[", "]"
// and ".".

#include "platform/net/QueryStringPair.h"

class QLQueryStringPair final : public net::QueryStringPair {
public:
    static const Escaping kEscaping;

    using net::QueryStringPair::QueryStringPair;

    std::string URLEncodedStringValueWithEncoding(net::TextEncoding::Code encoding) const
    {
        return net::QueryStringPair::URLEncodedStringValueWithEncoding(encoding, kEscaping);
    }
    static std::string queryStringFromParameters(const ns::Value& parameters, net::TextEncoding::Code encoding)
    {
        return net::QueryStringPair::queryStringFromParameters(parameters, encoding, kEscaping);
    }
};
