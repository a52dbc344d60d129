#pragma once
// A progress view that shows an operation's upload or download progress.

#include "AFLib/libs/http/QLURLConnectionOperation.h"
#include "platform/uikit/ProgressView.h"

#include <memory>

class ProgressViewQuillane {
public:
    // The operation's progress block keeps calling the block set before, then
    // sets the view's progress (total / expected) on the main queue. A step
    // whose expected total is unknown (0 or less) leaves the view as it is.
    static void setProgressWithUploadProgressOfOperation(const std::shared_ptr<ui::ProgressView>& view,
                                                         QLURLConnectionOperation& operation, bool animated);
    static void setProgressWithDownloadProgressOfOperation(const std::shared_ptr<ui::ProgressView>& view,
                                                           QLURLConnectionOperation& operation, bool animated);
};
