#pragma once
// The push client's utilities: readers of reply dictionaries, query strings,
// text helpers, Base64, JSON, random numbers, URL opening and its switchable
// diagnostic log (off by default; CVPush setLogEnabled turns it on).

#include "platform/foundation/Error.h"
#include "platform/foundation/Format.h"
#include "social/platforms/CVJsonBase.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class ConsoleLog;
namespace ui {
class Image;
class View;
class ViewController;
}

class CVPushUtils {
public:
    static std::string utilsVersion() { return "1.2.4"; }
    static std::string md5Value(std::string_view text);

    // "" unless `dictionary` is a dictionary and `key` not empty; a text as it
    // is; "" for a missing or null value; any other value in its text form.
    static std::string getStringFromDictionary(const CVJsonValue& dictionary, std::string_view key);
    // The integer of a number or of a whole-number text; else kNoInteger.
    static long long getIntergerFromDictionary(const CVJsonValue& dictionary, std::string_view key);
    // The value when it is a dictionary, else an empty one.
    static CVJsonValue getDictionaryFromDictionary(const CVJsonValue& dictionary, std::string_view key);
    static constexpr long long kNoInteger = 2147483647;

    // "a=1&b=2": pairs of exactly two pieces, percent-decoded.
    static CVJsonValue dictionaryWithQueryString(std::string_view query);
    // Values escaped with urlEncode, keys as they are, in the dictionary's
    // order.
    static std::string queryStringWithDictionary(const CVJsonValue& dictionary);
    // The longest prefix whose UTF-8 form fits in `bytesLength` bytes without
    // splitting a character; nullopt for an empty text; the text when the
    // limit is 0 or it fits.
    static std::optional<std::string> subString(std::string_view text, std::size_t bytesLength);
    // One integer (or one decimal number), blanks around it allowed.
    static bool isPureInt(std::string_view text);
    static bool isPureFloat(std::string_view text);
    static std::string urlEncode(std::string_view text);
    // nullopt when an escape is broken or does not give UTF-8.
    static std::optional<std::string> urlDecode(std::string_view text);
    static std::string base64Encode(std::string_view text);
    static std::string base64EncodeData(std::span<const std::uint8_t> data);
    // A random integer from `min` to `max` inclusive; `min` when the range is
    // empty.
    static long long getRand(long long min, long long max);

    // Debugging aids: one system-log line per subview (recursively), indented
    // by `depth` characters of "|-|-...", and a blank line after each level.
    static void printViewHierarchy(const ui::View& view, int depth);
    static void printViews(const std::vector<std::shared_ptr<ui::View>>& views, int depth);
    // `image` drawn over `base` at the origin, at the screen's scale, on a
    // canvas of `base`'s size.
    static ui::Image addImage(const ui::Image& image, const ui::Image& base);

    // The path of a resource inside "<bundleName>.bundle" of the resources.
    static std::optional<std::string> getBundleRes(std::string_view resource, std::string_view bundleName);
    static bool canOpenUrl(std::string_view url);
    static bool openUrl(std::string_view url);
    static bool makingACall(std::string_view number);
    // The store's product sheet of `identifier` over `from`; `completion`
    // gets whether it loaded and, when not, why. Where the platform offers
    // no store sheet loading fails.
    static void presentStoreProductForApp(std::string_view identifier, const ui::ViewController& from,
        std::function<void(bool loaded, const std::optional<ns::Error>& error)> completion);
    static constexpr long kStoreUnavailableError = 3328;  // the platform's "feature unsupported"

    static std::optional<std::string> JSONFragment(const CVJsonValue& value);
    static std::optional<CVJsonValue> JSONValue(std::string_view text);

    static bool openLog();
    static void setOpenLog(bool open);
    static void setPrefix(std::string_view prefix);
    template <typename... Args>
    static void outLog(std::string_view format, const Args&... args)
    {
        if (openLog())
            writeLog(ns::format(format, args...));
    }
    static void outLogNil();

private:
    static ConsoleLog& log();
    static void writeLog(std::string_view message);
};
