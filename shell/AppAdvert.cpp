/*
 * Fetches the advert configuration, keeps its records in the local database and caches their
 * pictures on disk. A reply passes from appMarketAdvert() through parseConfiguration() to
 * applyConfiguration(), which stops if the version is unchanged; otherwise it replaces the
 * records, empties the picture folder and downloads the pictures again. Lookups by key read the
 * database, while pictures are asked for by URL and come from the folder or else the network.
 * Replies arrive on the main queue and hold the manager weakly.
 */
#include "shell/AppAdvert.h"

#include "AFLib/AFDbManager.h"
#include "AFLib/libs/http/QLHTTPRequestOperation.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/security/Digest.h"
#include "platform/services/URLOpener.h"
#include "platform/uikit/Button.h"

#include <algorithm>
#include <cctype>

namespace {

ns::SharedInstance<AppAdvert> s_sharedAppAdvert;

// Monotonic, so setting the device's clock can't make the configuration look fresh or stale.
double now() { return ns::Clock::current().monotonic(); }

// A value that isn't a string is dropped, not converted: a title sent as the number 5 reads as
// empty.
std::string textOf(const ns::Value& object, const char* key)
{
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Starts a GET; `reply` runs on the main queue with the body, or nullopt
// when the request failed (transport error or a status outside 2xx).
void get(net::URLRequest request, std::function<void(std::optional<ns::Data>)> reply)
{
    auto operation = QLHTTPRequestOperation::initWithRequest(std::move(request));
    // A success without a body is passed on as empty data, so that nullopt means failure alone.
    operation->setCompletionBlockWithSuccess(
        [reply](QLHTTPRequestOperation& op, const QLResponseObject&) { reply(op.responseData().value_or(ns::Data())); },
        [reply](QLHTTPRequestOperation&, const ns::Error& error) {
            ns::logf(" advert request failed: %@", error.localizedDescription());
            reply(std::nullopt);
        });
    operation->start();
}

}  // namespace

std::shared_ptr<AppAdvert> AppAdvert::manager() { return s_sharedAppAdvert.get(); }

void AppAdvert::resetManager() { s_sharedAppAdvert.reset(); }

// ---- Configuration

void AppAdvert::appMarketAdvert(std::function<void()> done)
{
    ns::requireMainThread();
    // Set before the outcome is known, so a failed fetch also makes refreshIfStale() wait the full
    // interval before it tries again.
    m_lastFetch = now();
    auto url = net::URL::fromString(ns::Configuration::shared().string("dataServer.baseUrl") + kConfigPath);
    if (!url) {
        ns::log(" advert configuration: no data server");
        if (done)
            done();
        return;
    }
    net::URLRequest request(*url, net::URLRequest::ReloadIgnoringLocalAndRemoteCacheData,
        ns::Configuration::shared().real("dataServer.advertTimeout", kRequestTimeout));
    // If the manager is reset while the request runs, the reply is ignored but `done` still runs.
    // The manager has to be owned by a shared_ptr, or this reference is empty from the start.
    std::weak_ptr<AppAdvert> weak = weak_from_this();
    get(std::move(request), [weak, done](std::optional<ns::Data> body) {
        if (auto self = weak.lock(); self && body)
            self->applyConfiguration(std::string(body->begin(), body->end()));
        // Runs after success, failure and an unusable reply alike, so it tells the caller only
        // that the attempt is over.
        if (done)
            done();
    });
}

void AppAdvert::refreshIfStale()
{
    ns::requireMainThread();
    // A negative time means no fetch yet and forces one, whatever the clock reads.
    if (m_lastFetch < 0 || now() - m_lastFetch >= kRefreshInterval)
        appMarketAdvert();
}

// Gives nullopt only when the body isn't a JSON object. An object without "app_finance" still
// gives a configuration, one with no adverts, which is applied like any other.
std::optional<AppAdvert::Configuration> AppAdvert::parseConfiguration(std::string_view body)
{
    std::optional<ns::Value> document = ns::JsonSerialization::JSONObjectWithData(body);
    if (!document || !document->is_object()) {
        if (document && document->is_array())
            ns::log(" advert configuration is an array");
        return std::nullopt;
    }
    Configuration configuration;
    if (auto version = document->find("version"); version != document->end())
        configuration.version = *version;
    if (auto adverts = document->find("app_finance"); adverts != document->end() && adverts->is_array()) {
        for (const ns::Value& advert : *adverts) {
            if (!advert.is_object())
                continue;
            // The server's "image_url" becomes "imageurl", the name the stored records use. An
            // advert lacking some of these fields is kept, with empty texts in their place.
            configuration.adverts.push_back({ { "key", textOf(advert, "key") }, { "title", textOf(advert, "title") },
                { "url", textOf(advert, "url") }, { "imageurl", textOf(advert, "image_url") } });
        }
    }
    return configuration;
}

void AppAdvert::applyConfiguration(const std::string& body)
{
    std::optional<Configuration> configuration = parseConfiguration(body);
    if (!configuration)
        return;
    auto& defaults = ns::UserDefaults::standard();
    const ns::Value& version = configuration->version;
    std::optional<std::string> stored = defaults.stringForKey(kVersionKey);
    ns::logf(" appVersion = %@", version.is_string() ? version.get<std::string>() : version.dump());
    ns::logf(" version = %@", stored.value_or("(none)"));
    // Only a version sent as a string can match: with "12" stored, a reply of "12" ends here,
    // while the number 12 or no version goes on to replace everything.
    if (stored && version.is_string() && *stored == version.get<std::string>()) {
        ns::log(" 广告 配置 无更改 ");
        return;
    }

    AFDbManager::dbManager()->appAdvertReplaceAllData("app_finance", configuration->adverts);
    // Has to come before the downloads below, or it would delete the pictures they bring. Pictures
    // of adverts no longer listed go with it.
    deleteAdvertDirectoryImage();
    std::vector<std::string> images;
    for (const ns::Value& advert : configuration->adverts) {
        ns::logf(" advert key = %@ title = %@", advert["key"], advert["title"]);
        if (std::string image = advert["imageurl"]; !image.empty())
            images.push_back(image);
    }
    // Forgetting the old version means a later reply that carries it again is applied, not taken
    // as unchanged.
    if (version.is_null())
        defaults.removeObjectForKey(kVersionKey);
    else
        defaults.setObject(version, kVersionKey);
    // The screens show the images from the cache: fetch them now.
    for (const auto& url : images)
        advertLoadImageWithUrl(url, [](const ns::Data&) {});
}

ns::Value AppAdvert::advertCheckWithKey(const std::string& key) const
{
    ns::requireMainThread();
    return AFDbManager::dbManager()->appAdvertIsExistWithKey(key);
}

ns::Value AppAdvert::advertCheckWithKey(const std::string& key, ui::Button* button) const
{
    ns::requireMainThread();
    ns::Value record = advertCheckWithKey(key);
    if (!button)
        return record;
    // Anything but an object means no advert has this key; the button is then hidden and keeps its
    // former title.
    bool has = record.is_object();
    if (has)
        button->setTitle(ns::stringForKey(record, "title"));
    button->setHidden(!has);
    return record;
}

// These formats have to match the keys in the server's records. The detail mark follows a column
// but precedes a number: number "7" gives "ADVERT_NEWS_7" for the list and "ADVERT_NEWS_DETAIL_7"
// for the article.
std::string AppAdvert::marketKeyWithExcode(const std::string& exCode) { return "ADVERT_MARKET_" + exCode; }
std::string AppAdvert::newsKeyWithNewsType(const std::string& column) { return "ADVERT_" + column; }
std::string AppAdvert::newsDetailKeyWithNewsType(const std::string& column) { return "ADVERT_" + column + "_DETAIL"; }
std::string AppAdvert::newsKeyWithNewsNo(const std::string& number) { return "ADVERT_NEWS_" + number; }
std::string AppAdvert::newsDetailKeyWithNewsNo(const std::string& number) { return "ADVERT_NEWS_DETAIL_" + number; }

// ---- Image cache

std::filesystem::path AppAdvert::cacheDirectory() { return ns::AppHome::cachesDirectory() / "image_advert"; }

// Keeps file access within the intended folder: a slash or ".." could lead out of it, and a NUL
// would cut the path short in system calls.
bool AppAdvert::isPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

std::string AppAdvert::cacheFileNameForURL(const std::string& url)
{
    // Hashes the whole URL, so addresses that differ only in their query get separate files.
    std::string name = sec::Digest::hexDigest(sec::DigestAlgorithm::SHA256, url);
    // The query and fragment are cut off first, so "a.gif?x=b.png" yields the extension "gif".
    std::string path = url.substr(0, url.find_first_of("?#"));
    std::string last = path.substr(path.find_last_of('/') + 1);
    auto dot = last.find_last_of('.');
    // The length counts the dot, so an extension has one to five characters: "pic.jpeg" gives 8 -
    // 3 = 5 and passes, "a.backup" gives 8 - 1 = 7 and leaves the bare hash.
    if (dot != std::string::npos && dot + 1 < last.size() && last.size() - dot <= 6) {
        std::string extension = last.substr(dot + 1);
        if (std::all_of(extension.begin(), extension.end(), [](unsigned char c) { return std::isalnum(c); }))
            name += "." + extension;
    }
    return name;
}

// With a cached picture `completion` runs before this returns, otherwise after the download. It
// isn't called for a refused URL or a failed download, so callers can't wait on it.
void AppAdvert::advertLoadImageWithUrl(const std::string& url, ImageCompletion completion)
{
    ns::requireMainThread();
    auto parsed = net::URL::fromString(url);
    if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https")) {
        ns::logf(" advert image refused: %@", svc::URLOpener::schemeAndHost(url));
        return;
    }
    std::string fileName = cacheFileNameForURL(url);
    ns::logf(" fileName = %@", fileName);
    // An empty file (what a power loss can leave of one not flushed to disk)
    // is fetched again.
    if (auto cached = advertLoadImageWithFileName(fileName); cached && !cached->empty()) {
        if (completion)
            completion(*cached);
        return;
    }
    advertDownLoadGifWithImageWithUrl(url, fileName, std::move(completion));
}

void AppAdvert::advertDownLoadGifWithImageWithUrl(const std::string& url, const std::string& fileName,
    ImageCompletion completion)
{
    ns::requireMainThread();
    auto parsed = net::URL::fromString(url);
    if (!parsed || !isPlainFileName(fileName))
        return;
    std::weak_ptr<AppAdvert> weak = weak_from_this();
    get(net::URLRequest(*parsed), [weak, fileName, completion](std::optional<ns::Data> body) {
        // Nothing is written after a failure, so the next request for this picture tries the
        // network again.
        if (!body)
            return;
        // The caller gets the picture before it is saved, so neither a failed write nor a manager
        // already gone keeps it from being shown.
        if (completion)
            completion(*body);
        if (auto self = weak.lock())
            self->writeCacheFile(fileName, *body);
    });
}

bool AppAdvert::writeCacheFile(const std::string& fileName, const ns::Data& data)
{
    std::error_code error;
    std::filesystem::path directory = cacheDirectory();
    if (!std::filesystem::exists(directory, error)) {
        std::filesystem::create_directories(directory, error);
        if (!error)
            ns::log(" createDirectoryAtPath success ");
    }
    // Written whole to a temporary file and renamed over the old one; not
    // flushed to disk, as a picture lost with it is fetched again.
    bool saved = ns::Files::writeCacheAtomically(directory / fileName,
        std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    ns::log(saved ? " save image success" : " save image error");
    return saved;
}

// An empty file comes back as empty data, not nullopt; advertLoadImageWithUrl() checks for both.
std::optional<ns::Data> AppAdvert::advertLoadImageWithFileName(const std::string& fileName) const
{
    ns::requireMainThread();
    if (!isPlainFileName(fileName))
        return std::nullopt;
    auto bytes = ns::Files::read(cacheDirectory() / fileName);
    if (!bytes)
        return std::nullopt;
    return ns::Data(bytes->begin(), bytes->end());
}

void AppAdvert::deleteAdvertDirectoryImage()
{
    ns::requireMainThread();
    std::error_code error;
    std::filesystem::path directory = cacheDirectory();
    if (!std::filesystem::is_directory(directory, error))
        return;
    // Only what lies in the folder; links are removed, never followed.
    for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error)) {
        // Each entry has its own error code: sharing `error` would end the loop at the first entry
        // that can't be removed.
        std::error_code removeError;
        std::filesystem::remove_all(entry->path(), removeError);
        if (!removeError)
            ns::log(" fileName is exist, delete file success ");
    }
}

// Writes into the caches folder itself, not the advert folder, so deleteAdvertDirectoryImage()
// doesn't remove these files when the configuration changes.
bool AppAdvert::saveWithName(const std::string& name, const ns::Data& data)
{
    ns::requireMainThread();
    if (!isPlainFileName(name)) {
        ns::log(" isSave error");
        return false;
    }
    bool saved = ns::Files::writeAtomically(ns::AppHome::cachesDirectory() / name,
        std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    ns::log(saved ? " isSave success" : " isSave error");
    return saved;
}
