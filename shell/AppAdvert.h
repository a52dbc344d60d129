#pragma once
// The advert configuration and the advert image cache. The configuration
// document of the data server ("/advert/app_advert.html") is applied only
// when its "version" differs from the stored one: the advert table is
// refilled, the image cache emptied and the adverts' images fetched again.
// Screens look up the advert record of their key: {"key", "title", "url",
// "type", "imageurl"}, or null.
//
// Cached images are named by the SHA-256 of the full image URL (hex) plus
// the URL's extension, so two URLs never share a file and nothing a server
// sends can name a path outside the cache folder. A download is written to
// the cache only once it has arrived whole; a failed one keeps what was
// there. Main thread; replies arrive on the main queue.

#include "platform/foundation/Value.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {
class Button;
}

class AppAdvert : public std::enable_shared_from_this<AppAdvert> {
public:
    static constexpr const char* kVersionKey = "QV_APP_ADVERT_VERSION_103";
    static constexpr const char* kConfigPath = "/advert/app_advert.html";
    // Where the settings name none ("dataServer.advertTimeout").
    static constexpr double kRequestTimeout = 30;
    // Becoming active fetches again only when the last fetch is this old.
    static constexpr double kRefreshInterval = 3600;

    using ImageCompletion = std::function<void(const ns::Data& image)>;

    static std::shared_ptr<AppAdvert> manager();
    // Tests: forgets the shared instance (the table and the files stay).
    static void resetManager();

    // Fetches and applies the configuration; `done` (optional) runs when the
    // reply has been handled, whatever it was.
    void appMarketAdvert(std::function<void()> done = {});
    // appMarketAdvert when none ran within kRefreshInterval (of ns::Clock).
    void refreshIfStale();

    ns::Value advertCheckWithKey(const std::string& key) const;
    // A content screen's advert button: titled with the record of the key
    // and shown when there is one, hidden when not (nothing without a
    // button). Returns the record, which the button's tap hands on.
    ns::Value advertCheckWithKey(const std::string& key, ui::Button* button) const;
    ns::Value homeIsExistAdvertCheckWithKey(const std::string& key) const { return advertCheckWithKey(key); }

    static std::string marketKeyWithExcode(const std::string& exCode);         // "ADVERT_MARKET_<code>"
    static std::string newsKeyWithNewsType(const std::string& column);        // "ADVERT_<column>"
    static std::string newsDetailKeyWithNewsType(const std::string& column);  // "ADVERT_<column>_DETAIL"
    static std::string newsKeyWithNewsNo(const std::string& number);          // "ADVERT_NEWS_<n>"
    static std::string newsDetailKeyWithNewsNo(const std::string& number);    // "ADVERT_NEWS_DETAIL_<n>"

    // The cached image of the URL at once, or downloaded and then cached;
    // the completion is not called when the download fails or the URL is
    // not an http or https address.
    void advertLoadImageWithUrl(const std::string& url, ImageCompletion completion);
    void advertDownLoadGifWithImageWithUrl(const std::string& url, const std::string& fileName,
        ImageCompletion completion);
    // The cached file of that name; null for a missing file or a name that
    // is not a plain file name.
    std::optional<ns::Data> advertLoadImageWithFileName(const std::string& fileName) const;
    void deleteAdvertDirectoryImage();
    // Writes the data to a file of that name in the Caches folder; false
    // for a name that is not a plain file name.
    bool saveWithName(const std::string& name, const ns::Data& data);

    // A configuration document read: its version (null when missing) and
    // its adverts as table rows {"key", "title", "url", "imageurl"} (text,
    // "" for what is missing). Null when the body is not a JSON object.
    struct Configuration {
        ns::Value version;
        std::vector<ns::Value> adverts;
    };
    static std::optional<Configuration> parseConfiguration(std::string_view body);

    // <Caches>/image_advert
    static std::filesystem::path cacheDirectory();
    // The cache file name of an image URL: hex SHA-256 plus the extension.
    static std::string cacheFileNameForURL(const std::string& url);
    // Whether the name is a plain file name: not empty, not "." or "..", no
    // separator or NUL.
    static bool isPlainFileName(const std::string& name);

private:
    void applyConfiguration(const std::string& body);
    bool writeCacheFile(const std::string& fileName, const ns::Data& data);

    double m_lastFetch { -1 };
};
