#pragma once
// The home tab's slideshow document and its image cache. The document is
//   <slideshow updatetime="..."><frame lowsrc=".." highsrc=".." href=".."
//   target=".." title=".."/>...</slideshow>
// read with the XML parser, so values keep their spaces and "=" signs. The
// images of a new document are downloaded into a fresh folder that replaces
// the cache only once every image has arrived: a failed download keeps the
// previous images (and the caller keeps the previous stamp, so the next
// fetch tries again). Thread-safe: no shared state.

#include "platform/foundation/ValueFwd.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class HomeSlideshow {
public:
    static constexpr const char* kPath = "/slideshow/ios.xml";

    struct Document {
        std::string updatetime;
        // {"lowsrc", "highsrc", "href", "target", "title"}; frames that lack
        // one of them are left out.
        std::vector<ns::Value> frames;
    };
    // Null for text that is not a well-formed slideshow document.
    static std::optional<Document> parse(std::string_view xml);

    // The document's address on the product content server.
    static std::string documentUrl();
    // <Documents>/imageData and its "image<i>" files, i from 1.
    static std::filesystem::path imageFolder();
    static std::filesystem::path imagePath(std::size_t index);

    // The bytes at a URL, or null. Called off the main thread.
    using Fetch = std::function<std::optional<std::string>(const std::string& url)>;
    static std::optional<std::string> fetchOverNetwork(const std::string& url);
    // Downloads frame i's image ("highsrc" when `tall`, else "lowsrc") to
    // image<i+1> of a new folder and swaps it in; false (and the cache as it
    // was) when any download fails.
    static bool downloadImages(const Document& document, bool tall, const Fetch& fetch);
};
