/*
 * Tries the configured list, then the locale variables, then English, and returns the first source
 * that yields a usable tag; sources are not merged.
 */
#include "platform/foundation/PreferredLanguages.h"

#include "platform/foundation/Configuration.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"

#include <cstdlib>

namespace ns {

std::vector<std::string> preferredLanguages()
{
    std::vector<std::string> languages;
    if (auto configured = Configuration::shared().value("device.preferredLanguages"); configured && configured->is_array()) {
        // Entries that are not strings, or are empty, are skipped; if none remains, the
        // environment decides.
        for (const Value& language : *configured)
            if (language.is_string() && !language.get<std::string>().empty())
                languages.push_back(language.get<std::string>());
        if (!languages.empty())
            return languages;
    }
    for (const char* variable : { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* value = std::getenv(variable);
        for (const std::string& entry : split(value ? value : "", ":")) {
            // "zh_CN.UTF-8@euro" -> "zh-CN"
            std::string tag = entry.substr(0, entry.find_first_of(".@"));
            // "C.UTF-8" has been cut to "C" by now and names no language.
            if (!tag.empty() && tag != "C" && tag != "POSIX")
                languages.push_back(replaceAll(tag, "_", "-"));
        }
        if (!languages.empty())
            return languages;
    }
    return { "en" };
}

}  // namespace ns
