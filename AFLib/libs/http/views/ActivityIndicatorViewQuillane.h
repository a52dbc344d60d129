#pragma once
// A spinner that animates while an operation runs.

#include "AFLib/libs/http/QLURLConnectionOperation.h"
#include "platform/uikit/ActivityIndicatorView.h"

#include <memory>

class ActivityIndicatorViewQuillane {
public:
    // Starts or stops the spinner by the operation's state now, then follows
    // it. nullptr stops following.
    static void setAnimatingWithStateOfOperation(const std::shared_ptr<ui::ActivityIndicatorView>& view,
                                                 const std::shared_ptr<QLURLConnectionOperation>& operation);
};
