#pragma once
// The ports loopback HTTP servers take, in the order they start, so that a
// restarted simulator can take its earlier ports again and a client that
// kept running reaches it. Without preferred ports every server takes a
// free one, as tests want. Thread-safe.

#include <vector>

namespace fakes {

class PortPlan {
public:
    // The next servers to start try these ports, one each, in order.
    static void prefer(std::vector<int> ports);
    // The port the next server tries: a preferred one, or 0 for any.
    static int next();
    // Records the port a server took.
    static void taken(int port);
    static std::vector<int> takenPorts();
};

}  // namespace fakes
