#pragma once
// The queue that request managers and image loaders put their operations
// on: the platform's operation queue under the library's name.

#include "platform/net/OperationQueue.h"

class QLOperationQueue final : public net::OperationQueue {
public:
    QLOperationQueue()
        : net::OperationQueue("QLOperationQueue")
    {
    }
};
