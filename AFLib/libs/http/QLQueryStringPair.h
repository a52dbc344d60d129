#pragma once
// The HTTP library's query strings: the platform's pairs (see
// platform/net/QueryStringPair.h) with this library's escaping: a value
// keeps only ASCII letters, digits and "-_.~"; a field also keeps "[", "]"
// and ".".

#include "platform/net/QueryStringPair.h"

extern const net::QueryStringPair::Escaping kQLQueryStringEscaping;

using QLQueryStringPair = net::ClientQueryStringPair<kQLQueryStringEscaping>;
