#pragma once
// A screen that stands in for another in a test: the base screen with the
// screen's name as its title and, in the middle, as a label.

#include "shell/AppViewController.h"

#include <string>

class PlaceholderScreen : public AppViewController {
public:
    explicit PlaceholderScreen(std::string screenName);

    const std::string& screenName() const { return m_screenName; }
    void viewDidLoad() override;

private:
    std::string m_screenName;
};
