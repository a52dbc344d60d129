/*
 * Reduces the stored watch list and the `|`-joined codes of the last load to two sets, then tells
 * whether a reload, a pruning or nothing is called for.
 */
#include "quotes/MarketWatchList.h"

#include "AFLib/AFDbManager.h"
#include "AFLib/AFMarketNetData.h"
#include "platform/foundation/Text.h"

#include <set>
#include <string>

MarketWatchList::Change MarketWatchList::changeSinceLoad()
{
    std::set<std::string> stored;
    for (const ns::Value& row : AFDbManager::dbManager()->selectAllData())
        stored.insert(ns::stringForKey(row, "code"));
    std::set<std::string> loaded;
    const std::string& subscribed = AFMarketNetData::manager()->marketCustomCode();
    if (!subscribed.empty()) {
        for (const std::string& code : ns::split(subscribed, "|"))
            loaded.insert(code);
    }
    for (const std::string& code : stored) {
        if (!loaded.contains(code))
            return Change::Added;
    }
    // Each stored code was loaded, so equal sizes mean equal sets: stored {A} against loaded {A,
    // B} gives Removed.
    return stored.size() == loaded.size() ? Change::None : Change::Removed;
}
