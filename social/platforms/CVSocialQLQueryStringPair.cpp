#include "social/platforms/CVSocialQLQueryStringPair.h"

const net::QueryStringPair::Escaping CVSocialQLQueryStringPair::kEscaping = {
    .fieldKeeps = "[].",
    .fieldEscapes = ":/?&=;+!@#$()~",
    .valueKeeps = "[].",
    .valueEscapes = ":/?&=;+!@#$()~",
};
