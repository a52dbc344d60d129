#include "AFLib/libs/http/QLQueryStringPair.h"

// Characters that are legal in a URL but mean something in a query. A field
// keeps its brackets ("a[b][]"); in a value they are escaped too.
const net::QueryStringPair::Escaping kQLQueryStringEscaping = {
    .fieldKeeps = "[].",
    .fieldEscapes = ":/?&=;+!@#$()',*%",
    .valueKeeps = {},
    .valueEscapes = ":/?&=;+!@#$()',*%[]",
};
