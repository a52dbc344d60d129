#pragma once
// Publishes the application's description for Mingle on the persistent
// pasteboard "mingle_register": a binary property list {app id: entry} with
// the icon's bytes, bundle identifier, display name, first and latest launch
// times, the app id and an optional description. Entries of other app ids
// are kept; the first launch time of an earlier entry is kept too.

#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ui {
class Pasteboard;
}

class MMApiRegister {
public:
    static constexpr const char* getRegisterPasteboardName() { return "mingle_register"; }
    // nullopt when it holds no data, unreadable data or no dictionary.
    static std::optional<ns::Value> getRegisterDictionary(const std::shared_ptr<ui::Pasteboard>& pasteboard);
    // The icon file's full path; nullopt without an information dictionary.
    static std::optional<std::string> getIconString();
    // The icon's file name from an information dictionary: of
    // "CFBundleIconFiles" the first name with "@2x" on a 2x screen (without
    // on others), else the last; else "CFBundleIconFile"; else "Icon.png"
    // ("Icon@2x.png" on a 2x screen).
    static std::string iconFileName(const ns::Value& info, bool twoXScreen);
    static ns::Value buildAppDictionary(std::string_view appId, const ns::Value* oldAppDictionary);
    static bool registerApp(std::string_view appId);
    // A description of 1 to 1024 characters goes into the entry.
    static bool registerApp(std::string_view appId, const std::optional<std::string>& description);
};
