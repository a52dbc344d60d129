#pragma once
// The sharing client's query strings: the platform's pairs (see
// platform/net/QueryStringPair.h) with this client's escaping: fields and
// values keep "[", "]" and "." and escape ":/?&=;+!@#$()~" besides what a
// URL cannot hold.

#include "platform/net/QueryStringPair.h"

extern const net::QueryStringPair::Escaping kCVSocialQLQueryStringEscaping;

using CVSocialQLQueryStringPair = net::ClientQueryStringPair<kCVSocialQLQueryStringEscaping>;
