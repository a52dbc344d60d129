#pragma once

#include <string>

// Told when a friend is picked: "@" and the friend's link name.
class CVSGridViewItemClickedDelegate {
public:
    virtual ~CVSGridViewItemClickedDelegate() = default;
    virtual void itemClicked(const std::string& text) = 0;
};
