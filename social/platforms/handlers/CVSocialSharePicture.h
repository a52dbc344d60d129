#pragma once
// The picture a handler hands to a system sheet: a share image as bytes,
// whether a resource is a picture link, and the bytes behind such a link.

#include "social/CVSocialImage.h"
#include "social/CVSocialUrlResource.h"

#include <memory>
#include <optional>
#include <string>

class CVSocialSharePicture {
public:
    // An image as JPEG of quality 0.9; data as they are; none for none.
    static std::optional<ns::Data> bytesOf(const CVSocialImage& image);
    // A resource of type image with a URL.
    static bool isPictureLink(const std::shared_ptr<CVSocialUrlResource>& resource);
    // The picture at the link: from the image cache, else fetched, waiting
    // at most kFetchTimeout (the caller waits on the main thread).
    static std::optional<ns::Data> fetch(const std::string& url);

    static constexpr double kFetchTimeout = 5;
};
