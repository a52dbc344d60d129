#pragma once
// Long-lived threads that run connections: each name gets one thread of that
// name, started on first use, whose run loop serves its connections for the
// life of the process (waiting in epoll while there is no work).

#include "platform/foundation/RunLoop.h"

#include <string_view>

namespace net {

class NetworkThread {
public:
    // The run loop of the thread called `name`.
    static ns::RunLoop& named(std::string_view name);
};

}  // namespace net
