/*
 * Publishes the application's entry in a dictionary kept on a named pasteboard under the app id.
 * registerApp reads that dictionary, builds a fresh entry from the bundle's info, the icon file
 * and the clock, and writes the whole dictionary back. Entries under other ids are carried over;
 * from the application's own old entry only the first launch time survives.
 */
#include "social/platforms/MMApiRegister.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Text.h"
#include "platform/uikit/Pasteboard.h"
#include "social/platforms/MingleApiUtil.h"

#include <cmath>

namespace {

constexpr std::size_t kMaxDescription = 1024;

std::string infoText(std::string_view key)
{
    ns::Value value = ns::Bundle::main().objectForInfoDictionaryKey(key);
    return value.is_string() ? value.get<std::string>() : std::string();
}

// Drops the fraction: 12.9 becomes "12".
std::string nowText() { return std::to_string(static_cast<long long>(std::floor(ns::Clock::current().now()))); }

}  // namespace

std::string MMApiRegister::iconFileName(const ns::Value& info, bool twoX)
{
    std::string fallback = twoX ? "Icon@2x.png" : "Icon.png";
    const ns::Value* files = ns::find(info, "CFBundleIconFiles");
    if (files && files->is_array()) {
        std::vector<std::string> names;
        for (const ns::Value& name : *files)
            if (name.is_string())
                names.push_back(name.get<std::string>());
        // Past this test the list has at least one name, which names.back() below relies on.
        if (names.empty())
            return fallback;
        for (const std::string& name : names)
            if ((name.find("@2x") != std::string::npos) == twoX)
                return name;
        return names.back();
    }
    const ns::Value* file = ns::find(info, "CFBundleIconFile");
    return file && file->is_string() ? file->get<std::string>() : fallback;
}

namespace {

std::optional<ns::Data> readFile(const std::string& path)
{
    std::optional<std::string> bytes = ns::Files::read(path);
    if (!bytes)
        return std::nullopt;
    return ns::Data(bytes->begin(), bytes->end());
}

}  // namespace

std::optional<ns::Value> MMApiRegister::getRegisterDictionary(const std::shared_ptr<ui::Pasteboard>& pasteboard)
{
    if (!pasteboard)
        return std::nullopt;
    std::optional<ns::Value> list =
        MingleApiUtil::propertyListFromData(pasteboard->dataForPasteboardType(MingleApiUtil::kContentType));
    // Entries are looked up by app id, so a list of any other shape counts as none.
    if (!list || !list->is_object())
        return std::nullopt;
    return list;
}

std::optional<std::string> MMApiRegister::getIconString()
{
    const ns::Value& info = ns::Bundle::main().infoDictionary();
    if (!info.is_object())
        return std::nullopt;
    return ns::Bundle::main().resourcePath().string() + "/" + iconFileName(info, MingleApiUtil::is2xScreen());
}

ns::Value MMApiRegister::buildAppDictionary(std::string_view appId, const ns::Value* oldAppDictionary)
{
    ns::Value entry = ns::Value::object();
    std::optional<ns::Data> icon;
    if (std::optional<std::string> path = getIconString())
        icon = readFile(*path);
    // The chosen name may have no readable file behind it; the plain icon is tried next, and
    // without that the entry simply has no "appIcon".
    if (!icon)
        icon = readFile(ns::Bundle::main().resourcePath().string() + "/Icon.png");
    if (icon)
        entry["appIcon"] = ns::makeData(*icon);
    if (std::string identifier = infoText("CFBundleIdentifier"); !identifier.empty())
        entry["appIdentifier"] = identifier;
    std::string name = infoText("CFBundleDisplayName");
    if (name.empty())
        name = infoText("CFBundleName");
    if (!name.empty())
        entry["appName"] = name;
    std::string now = nowText();
    // A missing, malformed or non-string time counts as a first launch and gets the current time.
    const ns::Value* first =
        oldAppDictionary && oldAppDictionary->is_object() ? ns::find(*oldAppDictionary, "firstLaunchTime") : nullptr;
    entry["firstLaunchTime"] = first && first->is_string() ? first->get<std::string>() : now;
    entry["laststLaunchTime"] = now;
    entry["appID"] = std::string(appId);
    return entry;
}

bool MMApiRegister::registerApp(std::string_view appId) { return registerApp(appId, std::nullopt); }

bool MMApiRegister::registerApp(std::string_view appId, const std::optional<std::string>& description)
{
    if (appId.empty())
        return false;
    auto pasteboard = ui::Pasteboard::pasteboardWithName(getRegisterPasteboardName(), true);
    if (!pasteboard)
        return false;
    // Without a readable dictionary the registration starts from an empty one.
    ns::Value all = getRegisterDictionary(pasteboard).value_or(ns::Value::object());
    const ns::Value* old = ns::find(all, appId);
    // old points into all, so the entry has to be built before the assignment below replaces what
    // it points to.
    ns::Value entry = buildAppDictionary(appId, old);
    if (description) {
        // Counted in UTF-16 units, not bytes: 1024 letters "é" take 2048 bytes in UTF-8 and still
        // fit. An empty or longer description is left out and the registration goes on.
        std::size_t length = ns::utf16Length(*description);
        if (length >= 1 && length <= kMaxDescription)
            entry["appDescriptionSDK"] = *description;
    }
    all[std::string(appId)] = std::move(entry);
    std::optional<ns::Data> data = MingleApiUtil::dataFromPropertyList(all);
    return data && pasteboard->setData(*data, MingleApiUtil::kContentType);
}
