#pragma once
// An alert whose button taps go to a closure instead of a delegate object,
// for screens that show several kinds of alert. The closure is kept until
// the alert is dismissed. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class AlertView;
}

class AlertHandler {
public:
    // Shows the alert; `clicked` gets the index of the tapped button (0 is
    // the cancel button). Returns the alert showing.
    static std::shared_ptr<ui::AlertView> show(std::string title, std::string message, std::string cancelButton,
        std::vector<std::string> otherButtons, std::function<void(int buttonIndex)> clicked = {});
};
