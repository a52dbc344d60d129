#pragma once
// The queue that request managers and image loaders put their operations
// on. Its width is not limited, so an added operation starts at once (its
// transfer runs on the shared network thread, and a running operation keeps
// itself alive); the queue lists it until it has finished.

#include "AFLib/libs/http/QLURLConnectionOperation.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QLOperationQueue {
public:
    void addOperation(std::shared_ptr<QLURLConnectionOperation> operation);
    // The operations that have not finished yet, in the order added.
    std::vector<std::shared_ptr<QLURLConnectionOperation>> operations() const;
    // "<QLOperationQueue: 0x...>{operations = N}"
    std::string description() const;

private:
    mutable std::mutex m_mutex;
    // Weak: a finished operation and its body are not kept here.
    std::vector<std::weak_ptr<QLURLConnectionOperation>> m_operations;
};
