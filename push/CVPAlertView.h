#pragma once
// An alert whose button taps go to a callback with the tapped button's index.

#include "platform/uikit/AlertView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CVPAlertView : public ui::AlertView {
public:
    using Block = std::function<void(int buttonIndex)>;

    // Makes the alert, shows it and returns it.
    static std::shared_ptr<CVPAlertView> showWithTitle(std::string title, std::string message, Block block,
                                                       std::string cancelButtonTitle,
                                                       std::vector<std::string> otherButtonTitles = {});

    CVPAlertView(std::string title, std::string message, Block block, std::string cancelButtonTitle,
                 std::vector<std::string> otherButtonTitles);

private:
    class Delegate;
    std::shared_ptr<Delegate> m_delegate;
};
