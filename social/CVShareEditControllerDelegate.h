#pragma once

#include "social/CVSocialImage.h"

#include <string>

namespace ui {
class ViewController;
}

// Takes the send over when set: the screen then sends nothing itself.
class CVShareEditControllerDelegate {
public:
    virtual ~CVShareEditControllerDelegate() = default;
    virtual void clickShareButton(const std::string& text, const CVSocialImage& image, ui::ViewController& screen) = 0;
};
