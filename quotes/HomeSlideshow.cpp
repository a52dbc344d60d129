/*
 * Reads the slideshow document and keeps its pictures on disk as numbered files. parse() turns the
 * text into frames; downloadImages() takes such a document, gets each picture through the fetch
 * function it is given and exchanges the whole folder at the end. fetchOverNetwork() has the
 * signature of that function and also serves to get the document itself.
 */
#include "quotes/HomeSlideshow.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/XMLParser.h"
#include "platform/net/URL.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLRequest.h"

#include <fstream>
#include <system_error>

namespace {

// A frame must carry each of these attributes; an empty value counts as present.
const char* const kFrameKeys[] = { "lowsrc", "highsrc", "href", "target", "title" };

class SlideshowReader : public ns::XMLParser::Delegate {
public:
    void didStartElement(ns::XMLParser&, const std::string& name, const std::string&, const std::string&,
        const ns::XMLParser::Attributes& attributes) override
    {
        // Depth is 1 for the root and 2 for its direct children, so a frame nested deeper is
        // ignored. didEndElement() takes the step back.
        ++depth;
        if (depth == 1) {
            isSlideshow = name == "slideshow";
            if (auto it = attributes.find("updatetime"); it != attributes.end())
                document.updatetime = it->second;
            return;
        }
        if (depth != 2 || !isSlideshow || name != "frame")
            return;
        ns::Value frame = ns::Value::object();
        for (const char* key : kFrameKeys) {
            auto it = attributes.find(key);
            // Leaving before push_back drops the whole frame, so a stored frame has all five keys.
            if (it == attributes.end())
                return;
            frame[key] = it->second;
        }
        document.frames.push_back(std::move(frame));
    }
    void didEndElement(ns::XMLParser&, const std::string&, const std::string&, const std::string&) override { --depth; }

    HomeSlideshow::Document document;
    bool isSlideshow { false };
    int depth { 0 };
};

bool writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // A failed open or write leaves the stream in an error state, so this one test covers every
    // step.
    return bool(out.flush());
}

}  // namespace

std::optional<HomeSlideshow::Document> HomeSlideshow::parse(std::string_view xml)
{
    auto reader = std::make_shared<SlideshowReader>();
    auto parser = ns::XMLParser::withData(std::string(xml));
    parser->setDelegate(reader);
    if (!parser->parse() || !reader->isSlideshow)
        return std::nullopt;
    return std::move(reader->document);
}

std::string HomeSlideshow::documentUrl()
{
    return ns::Configuration::shared().string("contentServer.baseUrl") + kPath;
}

std::filesystem::path HomeSlideshow::imageFolder() { return ns::AppHome::documentsDirectory() / "imageData"; }

std::filesystem::path HomeSlideshow::imagePath(std::size_t index)
{
    return imageFolder() / ns::format("image%d", int(index));
}

// Waits for the reply on the calling thread. Only a status from 200 to 299 gives a body, so a 404
// page returns null and is not saved as a picture.
std::optional<std::string> HomeSlideshow::fetchOverNetwork(const std::string& url)
{
    auto parsed = net::URL::fromString(url);
    if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https"))
        return std::nullopt;
    std::optional<net::HTTPURLResponse> response;
    auto body = net::URLConnection::sendSynchronousRequest(net::URLRequest(*parsed), &response);
    if (!body || !response || response->statusCode() < 200 || response->statusCode() >= 300)
        return std::nullopt;
    return std::string(body->begin(), body->end());
}

bool HomeSlideshow::downloadImages(const Document& document, bool tall, const Fetch& fetch)
{
    std::filesystem::path folder = imageFolder();
    std::filesystem::path fresh = folder;
    fresh += ".new";
    std::error_code error;
    std::filesystem::remove_all(fresh, error);
    // create_directories() also returns false when the folder already exists; only a reported
    // error ends the download.
    if (!std::filesystem::create_directories(fresh, error) && error)
        return false;
    for (std::size_t i = 0; i < document.frames.size(); ++i) {
        auto bytes = fetch(ns::stringForKey(document.frames[i], tall ? "highsrc" : "lowsrc"));
        // Frame 0 becomes image1, matching the count from 1 in imagePath(). One failure discards
        // the new folder and leaves the cache untouched.
        if (!bytes || !writeFile(fresh / ns::format("image%d", int(i + 1)), *bytes)) {
            std::filesystem::remove_all(fresh, error);
            return false;
        }
    }
    std::filesystem::path old = folder;
    old += ".old";
    std::filesystem::remove_all(old, error);
    // The current folder is moved aside, not deleted, so that it can come back if the second
    // rename fails.
    if (std::filesystem::exists(folder, error))
        std::filesystem::rename(folder, old, error);
    std::filesystem::rename(fresh, folder, error);
    if (error) {
        // Put the previous images back.
        std::filesystem::rename(old, folder, error);
        return false;
    }
    std::filesystem::remove_all(old, error);
    return true;
}
