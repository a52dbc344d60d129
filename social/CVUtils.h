#pragma once
// The sharing client's utilities: MD5, URL escaping, Base64, JSON and its
// switchable console log (off by default; CVSocialData turns it on with the
// prefix "CVSocial: ").

#include "platform/foundation/Format.h"
#include "social/platforms/CVJsonBase.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

class ConsoleLog;

class CVUtils {
public:
    static std::string utilsVersion() { return "1.2.4"; }
    static std::string md5Value(std::string_view text);
    // UTF-8 percent escaping of what URLs never allow and of
    // !*'"();:@&=+$,/?%#[] and the blank.
    static std::string urlEncode(std::string_view text);
    static std::string base64EncodeData(std::span<const std::uint8_t> data);

    // JSON text of any value; nullopt (and a system-log line with the
    // writer's error trace) when it cannot be written.
    static std::optional<std::string> JSONFragment(const CVJsonValue& value);
    // The dictionary or array of a JSON text; nullopt (and a system-log line)
    // when it is not one.
    static std::optional<CVJsonValue> JSONValue(std::string_view text);

    // A text of the string table "CVSocialLocalizable", else the default.
    static std::string localizedString(std::string_view key, std::string_view defaultText);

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
