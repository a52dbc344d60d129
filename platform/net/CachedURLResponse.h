#pragma once
// A reply as the response cache keeps it: its head and its whole body.

#include "platform/foundation/Data.h"
#include "platform/net/HTTPURLResponse.h"

namespace net {

struct CachedURLResponse {
    HTTPURLResponse response;
    ns::Data data;
};

}  // namespace net
