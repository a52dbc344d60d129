#pragma once
// The news-list screen, told when a news-list load has ended.

#include "platform/foundation/Error.h"

#include <optional>

class AFNewsDataDelegate {
public:
    virtual ~AFNewsDataDelegate() = default;

    // After every load, on the main thread; the screen then reads
    // AFNewsData newsDataWithNewsColumn. `error` is set when the load failed:
    // the column's stored list is the one from before.
    virtual void newsDataLoadEnd(const std::optional<ns::Error>& error) {}
};
