/*
 * Keeps both lists in the user defaults. Each change loads the whole list, edits the copy and
 * writes it back, so an edit that is not followed by store is lost.
 */
#include "community/PriceWarningStore.h"

#include "platform/foundation/UserDefaults.h"

#include <vector>

namespace {

const char* const kStatusKeys[] = { "up_to_data_statu", "down_to_data_statu", "updownrate_to_data_statu" };

ns::Value storedArray(const char* key)
{
    // A missing or wrongly typed value becomes an empty array, so callers can loop and append
    // without checking.
    ns::Value value = ns::UserDefaults::standard().arrayForKey(key);
    return value.is_array() ? value : ns::Value::array();
}

void store(const ns::Value& value, const char* key)
{
    ns::UserDefaults::standard().setObject(value, key);
}

}  // namespace

std::string PriceWarningStore::thresholdKeyOf(const std::string& statusKey)
{
    // The key has to end in this suffix: "down_to_data_statu" has 18 characters, and dropping 6
    // leaves "down_to_data".
    const std::string suffix = "_statu";
    return statusKey.substr(0, statusKey.size() - suffix.size());
}

ns::Value PriceWarningStore::warnings() { return storedArray(kWarningsKey); }

void PriceWarningStore::saveWarning(const ns::Value& record)
{
    ns::Value records = warnings();
    const std::string code = ns::stringForKey(record, "code");
    for (ns::Value& stored : records) {
        if (ns::stringForKey(stored, "code") == code) {
            // Replaced in place, so an edited warning keeps its position in the list.
            stored = record;
            store(records, kWarningsKey);
            return;
        }
    }
    records.push_back(record);
    store(records, kWarningsKey);
}

void PriceWarningStore::switchOff(const std::string& code, const std::vector<Fired>& fired)
{
    ns::Value records = warnings();
    for (std::size_t i = 0; i < records.size(); ++i) {
        ns::Value& record = records[i];
        if (ns::stringForKey(record, "code") != code)
            continue;
        for (const Fired& condition : fired) {
            const std::string thresholdKey = thresholdKeyOf(condition.statusKey);
            // Example: the check fired at "1850", but the editor has since saved "1900". The texts
            // differ, so the new condition stays on.
            if (ns::stringForKey(record, thresholdKey) != condition.threshold)
                continue;
            record[condition.statusKey] = "0";
            record[thresholdKey] = "";
        }
        // Anything but "0" counts as on, so a record with a missing or unknown status is kept.
        bool anyOn = false;
        for (const char* statusKey : kStatusKeys)
            anyOn = anyOn || ns::stringForKey(record, statusKey) != "0";
        // The erase ends the use of `record` and shifts the later indexes, which is why the loop
        // returns right after storing.
        if (!anyOn)
            records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
        store(records, kWarningsKey);
        return;
    }
}

void PriceWarningStore::deleteAllWarnings()
{
    ns::UserDefaults::standard().removeObjectForKey(kWarningsKey);
}

ns::Value PriceWarningStore::messages() { return storedArray(kMessagesKey); }

void PriceWarningStore::prependMessage(const ns::Value& message)
{
    ns::Value list = messages();
    list.insert(list.begin(), message);
    // Messages enter at the front, so the surplus at the end is the oldest: the 201st entry is
    // dropped.
    if (list.size() > kMaxMessages)
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(kMaxMessages), list.end());
    store(list, kMessagesKey);
}

void PriceWarningStore::deleteMessage(const ns::Value& message)
{
    ns::Value list = messages();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == message) {
            list.erase(it);
            // Stops after one match, so an identical second message stays; the erased iterator
            // must not be advanced either.
            break;
        }
    }
    store(list, kMessagesKey);
}
