/*
 * Passes messages between programs through pasteboards, as a dictionary keyed by app id. A send
 * puts the record's dictionary under its id and writes it; a receive takes the whole dictionary
 * off the board, picks one entry and rebuilds a record from it. The system version chooses the
 * route in the two general record calls. On the older route the dictionary is handled before the
 * media bytes in both directions.
 */
#include "social/platforms/AppCommunicate.h"

#include "platform/uikit/Pasteboard.h"
#include "social/platforms/MingleApiUtil.h"

namespace {

std::shared_ptr<ui::Pasteboard> persistentNamed(const char* name)
{
    // Named pasteboards of the platform are kept across runs already.
    return ui::Pasteboard::pasteboardWithName(name, true);
}

// Reads and empties a pasteboard's stored dictionary.
std::optional<ns::Value> takeDictionary(const std::shared_ptr<ui::Pasteboard>& pasteboard)
{
    if (!pasteboard)
        return std::nullopt;
    std::optional<ns::Data> data = pasteboard->dataForPasteboardType(MingleApiUtil::kContentType);
    if (!data)
        return std::nullopt;
    std::optional<ns::Value> list = MingleApiUtil::propertyListFromData(data);
    if (!list)
        return std::nullopt;
    // Emptied only after the data has parsed. The test for a dictionary comes later, so a readable
    // list of another shape is removed as well.
    pasteboard->setData({}, MingleApiUtil::kContentType);
    if (!list->is_object())
        return std::nullopt;
    return list;
}

// Returns a copy of the entry, because the callers pass a temporary dictionary that is gone when
// they return.
std::optional<ns::Value> entryOf(const std::optional<ns::Value>& all, std::string_view appId)
{
    if (!all || appId.empty())
        return std::nullopt;
    const ns::Value* entry = ns::find(*all, appId);
    if (!entry)
        return std::nullopt;
    return *entry;
}

bool writeDictionary(const std::shared_ptr<ui::Pasteboard>& pasteboard, const ns::Value& all)
{
    std::optional<ns::Data> data = MingleApiUtil::dataFromPropertyList(all);
    return pasteboard && data && pasteboard->setData(*data, MingleApiUtil::kContentType);
}

}  // namespace

std::shared_ptr<ui::Pasteboard> AppCommunicate::getDataPasteboard() { return persistentNamed(getDataPasteboardName()); }

std::shared_ptr<ui::Pasteboard> AppCommunicate::getFilePasteboard() { return persistentNamed(getFilePasteboardName()); }

std::shared_ptr<ui::Pasteboard> AppCommunicate::getDataPasteboardForiOS7Plus()
{
    return ui::Pasteboard::generalPasteboard();
}

std::optional<ns::Value> AppCommunicate::propertyListForAllApp() { return takeDictionary(getDataPasteboard()); }

std::optional<ns::Value> AppCommunicate::propertyListForAllAppForiOS7Plus()
{
    return takeDictionary(getDataPasteboardForiOS7Plus());
}

std::optional<ns::Value> AppCommunicate::propertyListForAppID(std::string_view appId)
{
    // Checked before the pasteboard is touched, because the lookup below takes the whole
    // dictionary away even when no entry matches.
    if (appId.empty())
        return std::nullopt;
    return entryOf(propertyListForAllApp(), appId);
}

std::optional<ns::Value> AppCommunicate::propertyListForAppIDForiOS7Plus(std::string_view appId)
{
    if (appId.empty())
        return std::nullopt;
    return entryOf(propertyListForAllAppForiOS7Plus(), appId);
}

bool AppCommunicate::setPropertyList(const ns::Value& message, std::string_view appId)
{
    if (appId.empty())
        return false;
    // Taking the dictionary empties the board, so the other entries are written back with the new
    // one: {a: 1} and a message 2 for b become {a: 1, b: 2}. An existing entry for the same id is
    // replaced.
    ns::Value all = propertyListForAllApp().value_or(ns::Value::object());
    all[std::string(appId)] = message;
    return writeDictionary(getDataPasteboard(), all);
}

bool AppCommunicate::setPropertyListForiOS7Plus(const ns::Value& message, std::string_view appId)
{
    if (appId.empty())
        return false;
    // Starts from an empty dictionary and does not read the board first, so this message replaces
    // whatever was stored there under the content type.
    ns::Value all = ns::Value::object();
    all[std::string(appId)] = message;
    return writeDictionary(getDataPasteboardForiOS7Plus(), all);
}

bool AppCommunicate::setFileData(const MGBytes& data, std::string_view appId)
{
    auto pasteboard = getFilePasteboard();
    if (appId.empty() || !pasteboard)
        return false;
    // A message without bytes still overwrites the slot with empty data, so bytes of an earlier
    // message cannot be paired with this one.
    pasteboard->setData(data.value_or(ns::Data {}), MingleApiUtil::kContentType);
    return true;
}

// The id is not used: the board has one slot for the bytes, whichever app they are for.
MGBytes AppCommunicate::fileDataForAppID(std::string_view)
{
    auto pasteboard = getFilePasteboard();
    if (!pasteboard)
        return std::nullopt;
    MGBytes data = pasteboard->dataForPasteboardType(MingleApiUtil::kContentType);
    pasteboard->setData({}, MingleApiUtil::kContentType);
    return data;
}

bool AppCommunicate::setAppCommunicateData(const AppCommunicateData& record, std::string_view appId)
{
    if (appId.empty() || !record.propertList())
        return false;
    if (MingleApiUtil::isiOS7plus())
        return setAppCommunicateDataForiOS7Plus(record, appId);
    if (!setPropertyList(*record.propertList(), appId))
        return false;
    return setFileData(record.fileData(), appId);
}

bool AppCommunicate::setAppCommunicateDataForiOS7Plus(const AppCommunicateData& record, std::string_view appId)
{
    // The record's fileData is not passed on, since putMediaData has already placed the bytes
    // inside the dictionary on these systems.
    return record.propertList() && setPropertyListForiOS7Plus(*record.propertList(), appId);
}

std::optional<AppCommunicateData> AppCommunicate::appCommunicateDataForAppID(std::string_view appId)
{
    if (appId.empty())
        return std::nullopt;
    if (MingleApiUtil::isiOS7plus())
        return appCommunicateDataForAppIDForiOS7Plus(appId);
    std::optional<ns::Value> entry = propertyListForAppID(appId);
    if (!entry)
        return std::nullopt;
    AppCommunicateData record = AppCommunicateData::withPropertList(*entry);
    // Taken only once an entry was found; without one the file board is left as it is.
    record.setFileData(fileDataForAppID(appId));
    return record;
}

std::optional<AppCommunicateData> AppCommunicate::appCommunicateDataForAppIDForiOS7Plus(std::string_view appId)
{
    std::optional<ns::Value> entry = propertyListForAppIDForiOS7Plus(appId);
    if (!entry)
        return std::nullopt;
    AppCommunicateData record = AppCommunicateData::withPropertList(*entry);
    const ns::Value* data = entry->is_object() ? ns::find(*entry, "fileData") : nullptr;
    if (data && data->is_binary())
        record.setFileData(ns::dataOf(*data));
    return record;
}
