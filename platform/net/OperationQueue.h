#pragma once
// A queue of operations (request managers, HTTP clients and image loaders
// put theirs on one). Its width is not limited, so an added operation starts at once when it
// is ready (its transfer runs on the shared network thread, and a running
// operation keeps itself alive); one that waits for operations it depends on
// is kept here and started, from a background thread, once they have all
// finished. The queue lists an operation until it has finished.

#include "platform/net/Operation.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace net {

class OperationQueue {
public:
    // `className` names the queue in description().
    explicit OperationQueue(std::string className = "OperationQueue");

    void addOperation(std::shared_ptr<Operation> operation);
    // The operations that have not finished yet, in the order added.
    std::vector<std::shared_ptr<Operation>> operations() const;
    // "<OperationQueue: 0x...>{operations = N}"
    std::string description() const;

private:
    struct Entry {
        // Weak once started: a finished operation and its body are not kept
        // here.
        std::weak_ptr<Operation> operation;
        std::shared_ptr<Operation> waiting;
    };
    struct State {
        std::mutex mutex;
        std::vector<Entry> entries;
    };
    // Starts `operation` when it is still waiting and now ready.
    static void startIfReady(const std::shared_ptr<State>& state, const std::shared_ptr<Operation>& operation);

    // Shared with the dependencies' finish observers, which may outlive the
    // queue.
    std::shared_ptr<State> m_state;
    std::string m_className;
};

}  // namespace net
