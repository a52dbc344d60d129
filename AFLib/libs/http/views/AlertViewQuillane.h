#pragma once
// An alert for an operation that fails: once the operation finishes with an
// error, an alert shows the error's description and its recovery
// suggestion or failure reason.

#include "AFLib/libs/http/QLURLConnectionOperation.h"
#include "platform/uikit/AlertView.h"

#include <memory>
#include <string>
#include <vector>

class AlertViewQuillane {
public:
    // With a "Dismiss" button.
    static void showAlertViewForRequestOperationWithErrorOnCompletion(const std::shared_ptr<QLURLConnectionOperation>& operation,
                                                                      std::weak_ptr<ui::AlertViewDelegate> delegate);
    // Only the first of the other titles becomes a button.
    static void showAlertViewForRequestOperationWithErrorOnCompletion(const std::shared_ptr<QLURLConnectionOperation>& operation,
                                                                      std::weak_ptr<ui::AlertViewDelegate> delegate,
                                                                      std::string cancelButtonTitle,
                                                                      std::vector<std::string> otherButtonTitles);
};
