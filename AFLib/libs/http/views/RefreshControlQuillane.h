#pragma once
// A refresh control that refreshes while an operation runs. The view kit
// has no refresh control of its own yet: any view with beginRefreshing()
// and endRefreshing() will do.

#include "AFLib/libs/http/views/QLOperationStateBinding.h"

#include <memory>

class RefreshControlQuillane {
public:
    // Begins or ends refreshing by the operation's state now, then follows
    // it. nullptr stops following.
    template <typename RefreshControl>
    static void setRefreshingWithStateOfOperation(const std::shared_ptr<RefreshControl>& control,
                                                  const std::shared_ptr<QLURLConnectionOperation>& operation)
    {
        std::weak_ptr<RefreshControl> weak = control;
        QLOperationStateBinding::bind(
            control, operation,
            [weak] {
                if (auto refreshControl = weak.lock())
                    refreshControl->beginRefreshing();
            },
            [weak] {
                if (auto refreshControl = weak.lock())
                    refreshControl->endRefreshing();
            });
    }
};
