#pragma once
// What a controller shows on a tab bar: a title, images and a badge.

#include "platform/uikit/Image.h"

#include <string>

namespace ui {

struct TabBarItem {
    std::string title;
    Image image;
    Image selectedImage;  // the image when none is set
    std::string badgeValue;
    int tag { 0 };
};

}  // namespace ui
