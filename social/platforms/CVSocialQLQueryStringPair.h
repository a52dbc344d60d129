#pragma once
// The sharing client's query strings: the platform's pairs (see
// platform/net/QueryStringPair.h) with this client's escaping: fields and
// values keep "[", "]" and "." and escape ":/?&=;+!@#$()~" and everything
// outside letters, digits and "-_".

#include "platform/net/QueryStringPair.h"

class CVSocialQLQueryStringPair final : public net::QueryStringPair {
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
