/*
 * Archives one setting record and restores it, with each field written and read under the same
 * key.
 */
#include "social/platforms/AppSettingItem.h"

#include "social/platforms/MGArchiveFields.h"

std::shared_ptr<AppSettingItem> AppSettingItem::initWithCoder(ns::KeyedUnarchiver& coder)
{
    auto item = std::make_shared<AppSettingItem>();
    item->appID = mgarchive::decodeText(coder, "appID");
    item->openID = mgarchive::decodeText(coder, "openID");
    item->flag = mgarchive::decodeUInt32(coder, "flag");
    item->appAddedByUser = coder.decodeBool("appAddedByUser");
    // One check after the last read covers all the fields; on failure the half-filled item is
    // dropped and null returned.
    return coder.failed() ? nullptr : item;
}

void AppSettingItem::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    mgarchive::encodeText(coder, appID, "appID");
    mgarchive::encodeText(coder, openID, "openID");
    coder.encodeInt64(flag, "flag");
    coder.encodeBool(appAddedByUser, "appAddedByUser");
}
