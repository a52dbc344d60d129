/*
 * Holds the escaping that client queries and form bodies share, identical for fields and values.
 */
#include "social/platforms/CVSocialQLQueryStringPair.h"

const net::QueryStringPair::Escaping kCVSocialQLQueryStringEscaping = {
    .fieldKeeps = "[].",
    .fieldEscapes = ":/?&=;+!@#$()~",
    .valueKeeps = "[].",
    .valueEscapes = ":/?&=;+!@#$()~",
};
