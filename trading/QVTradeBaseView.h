#pragma once
// The base of the trading screens: the dark background RGB (35, 35, 40)
// and the application's busy overlay (AppViewController's), shown with
// startAnim and hidden with stopAnim. Subclasses that override viewDidLoad
// call this one first.

#include "shell/AppViewController.h"

#include <memory>
#include <string>

class QVTradeBaseView : public AppViewController {
public:
    explicit QVTradeBaseView(std::string layoutName);

    void viewDidLoad() override;

    void startAnim() { appStartAnim(); }
    void stopAnim() { appStopAnim(); }
    // Whether the busy overlay shows.
    bool isBusy() const;

protected:
    // A weak handle to this screen as one of its interfaces, for the
    // protocol client's delegates.
    template <typename Interface>
    std::weak_ptr<Interface> weakAs()
    {
        return std::shared_ptr<Interface>(sharedSelf(), dynamic_cast<Interface*>(this));
    }
};
