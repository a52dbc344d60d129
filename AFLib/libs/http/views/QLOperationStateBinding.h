#pragma once
// Keeps a view's activity (a spinner animating, a refresh control
// refreshing) in step with an operation: begin when it starts, end when it
// finishes or pauses. A view follows one operation at a time; binding it
// again, or to none, drops the earlier binding.

#include "AFLib/libs/http/QLURLConnectionOperation.h"
#include "platform/uikit/View.h"

#include <functional>
#include <memory>

class QLOperationStateBinding {
public:
    // `begin` and `end` run on the main queue; they should hold the view
    // weakly. An operation that has finished binds nothing.
    static void bind(const std::shared_ptr<ui::View>& view, const std::shared_ptr<QLURLConnectionOperation>& operation,
                     std::function<void()> begin, std::function<void()> end);
};
