#pragma once
// The product content server, slideshow part: GET /slideshow/ios.xml
// answers the slideshow document set with setSlideshow (404 before), and
// GET /slideshow/images/<name> the image bytes set for the name (404 for
// any other name). Neither takes a query.

#include "tests/fakes/FakePeer.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace fakes {

class FakeContentServer : public FakePeer {
public:
    FakeContentServer();

    void setSlideshow(std::optional<std::string> xml);
    void setImage(const std::string& name, std::string bytes);
    std::string imageUrl(const std::string& name) const { return url("/slideshow/images/" + name); }
    // A document with the stamp and one frame per image name, its images
    // linking to "http://slide.test/<name>" in the app ("_self").
    std::string slideshowFor(const std::string& updatetime, const std::vector<std::string>& images) const;

private:
    std::mutex m_mutex;
    std::optional<std::string> m_slideshow;
    std::map<std::string, std::string> m_images;
};

}  // namespace fakes
