#pragma once
// What hears of an image loader's downloads of a URL (CVImageLoader): each
// notification's user info holds "imageURL" (and "percent" for progress);
// its payload is a CVImageLoader::Outcome with the image, the raw data of a
// GIF or the error.

#include "platform/foundation/NotificationCenter.h"

class CVImageLoaderObserver {
public:
    virtual ~CVImageLoaderObserver() = default;
    virtual void imageLoaderDidLoadPercent(const ns::Notification&) { }
    virtual void imageLoaderDidLoad(const ns::Notification&) { }
    virtual void imageLoaderDidFailToLoad(const ns::Notification&) { }
};
