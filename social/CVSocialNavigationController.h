#pragma once
// The navigation controller that wraps each sharing screen; it turns to the
// orientations the sharing settings allow.

#include "platform/uikit/NavigationController.h"

class CVSocialNavigationController : public ui::NavigationController {
public:
    explicit CVSocialNavigationController(std::shared_ptr<ui::ViewController> root);

    bool shouldAutorotate() const { return true; }
    unsigned supportedInterfaceOrientations() const;
};
