#pragma once
// A media message for Mingle: title, description, a thumb and one media
// object (MGMediaObject.h).

#include "social/platforms/MGMediaObject.h"

namespace cg {
class Image;
}

class MGMediaMessage {
public:
    static std::shared_ptr<MGMediaMessage> message() { return std::make_shared<MGMediaMessage>(); }

    // The image's JPEG at quality 0.6 becomes the thumb; a null image (or
    // one the encoder refuses) changes nothing.
    void setThumbImage(const cg::Image& image);

    MGText title;
    MGText description;
    MGBytes thumbData;
    MGText mediaTagName;
    MGText messageExt;
    MGText messageAction;
    std::shared_ptr<MGMediaObject> mediaObject;
};
