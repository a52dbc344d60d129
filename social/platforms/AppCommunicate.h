#pragma once
// Puts messages for Mingle on a pasteboard and takes Mingle's back. The
// stored data is a binary property list {app id: message dictionary} under
// the type "content". From system version 7 it lives on the general
// pasteboard with the media bytes inside the message ("fileData"); before,
// on the named pasteboards "mingle_data" (entries of other app ids kept)
// and "mingle_file" (the media bytes). Reading takes the stored data away,
// so a message is delivered at most once.
//
// The general pasteboard is the platform's own store of this user's
// programs, not the desktop's clipboard: what goes there never replaces
// what the user copied.

#include "platform/foundation/Value.h"
#include "social/platforms/AppCommunicateData.h"

#include <memory>
#include <optional>
#include <string_view>

namespace ui {
class Pasteboard;
}

class AppCommunicate {
public:
    static constexpr const char* getDataPasteboardName() { return "mingle_data"; }
    static constexpr const char* getFilePasteboardName() { return "mingle_file"; }
    static std::shared_ptr<ui::Pasteboard> getDataPasteboard();
    static std::shared_ptr<ui::Pasteboard> getFilePasteboard();
    static std::shared_ptr<ui::Pasteboard> getDataPasteboardForiOS7Plus();

    // The stored dictionary of all app ids, taken off the pasteboard;
    // unreadable data is left where it is and reads as nothing.
    static std::optional<ns::Value> propertyListForAllApp();
    static std::optional<ns::Value> propertyListForAllAppForiOS7Plus();
    static std::optional<ns::Value> propertyListForAppID(std::string_view appId);
    static std::optional<ns::Value> propertyListForAppIDForiOS7Plus(std::string_view appId);
    static bool setPropertyList(const ns::Value& message, std::string_view appId);
    static bool setPropertyListForiOS7Plus(const ns::Value& message, std::string_view appId);
    static bool setFileData(const MGBytes& data, std::string_view appId);
    static MGBytes fileDataForAppID(std::string_view appId);

    static bool setAppCommunicateData(const AppCommunicateData& record, std::string_view appId);
    static bool setAppCommunicateDataForiOS7Plus(const AppCommunicateData& record, std::string_view appId);
    static std::optional<AppCommunicateData> appCommunicateDataForAppID(std::string_view appId);
    static std::optional<AppCommunicateData> appCommunicateDataForAppIDForiOS7Plus(std::string_view appId);
};
