/*
 * Turns an application record into keyed-archive entries and back. The two coder methods mirror
 * each other: a field is written under a text key and read back under that same key as the same
 * kind of value, so a change to one needs the matching change in the other. The keys are the
 * stored format and in places differ from the field names, so renaming a field must leave its key
 * alone.
 */
#include "social/platforms/AppRegisterInfo.h"

#include "social/platforms/MGArchiveFields.h"

std::shared_ptr<AppRegisterInfo> AppRegisterInfo::initWithCoder(ns::KeyedUnarchiver& coder)
{
    // The record starts with the defaults of its declaration. rankWeight is in neither list, so a
    // decoded record has it at 0.
    auto info = std::make_shared<AppRegisterInfo>();
    info->appAddedByUser = coder.decodeBool("added");
    info->appID = mgarchive::decodeText(coder, "appID");
    info->appIdentifier = mgarchive::decodeText(coder, "appIdentifier");
    info->appName = mgarchive::decodeText(coder, "appName");
    info->appName4ZhTw = mgarchive::decodeText(coder, "appName4ZhTw");
    info->appName4EnUs = mgarchive::decodeText(coder, "appName4EnUs");
    // The three description keys lack the "app" prefix of their fields, and the install link below
    // is stored as "appurl".
    info->appDescription = mgarchive::decodeText(coder, "description");
    info->appDescription4EnUs = mgarchive::decodeText(coder, "description4EnUs");
    info->appDescription4ZhTw = mgarchive::decodeText(coder, "description4ZhTw");
    info->appInstallUrl = mgarchive::decodeText(coder, "appurl");
    info->needUpdateInfo = coder.decodeBool("needUpdateInfo");
    info->needUpdateIcon = coder.decodeBool("needUpdateIcon");
    // The key has a capital M that the field name lacks; changing it on one side only would leave
    // the stored flag unread.
    info->needUpdateWatermark = coder.decodeBool("needUpdateWaterMark");
    info->appInfoVer = mgarchive::decodeUInt32(coder, "appInfoVer");
    info->appIconUrl = mgarchive::decodeText(coder, "appiconurl");
    info->appWatermarkUrl = mgarchive::decodeText(coder, "appwatermarkurl");
    info->lastUpdateInfoTime = mgarchive::decodeUInt32(coder, "lastUpdateInfoTime");
    info->lastUpdateWatermarkTime = mgarchive::decodeUInt32(coder, "lastUpdateWatermarkTime");
    info->lastUpdateIconTime = mgarchive::decodeUInt32(coder, "lastUpdateIconTime");
    info->appTypeList = mgarchive::decodeText(coder, "apptypelist");
    info->appDevInfo = mgarchive::decodeText(coder, "appdevinfo");
    info->appInfoFlag = mgarchive::decodeUInt32(coder, "appinfoflag");
    info->appUpdateVersion = mgarchive::decodeUInt32(coder, "appupdateversion");
    info->appCanShowNew = coder.decodeBool("appcanshownew");
    info->isNewApp = coder.decodeBool("isnewapp");
    info->appDownloadUrl = mgarchive::decodeText(coder, "appdownloadurl");
    info->appDownloadUrlMD5 = mgarchive::decodeText(coder, "appdownloadurlmd5");
    info->nextUpdateInfoTime = mgarchive::decodeUInt32(coder, "nextupdateinfotime");
    // Failure is asked for once, after the last read, so a partly filled record is dropped and
    // null returned instead.
    return coder.failed() ? nullptr : info;
}

void AppRegisterInfo::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    coder.encodeBool(appAddedByUser, "added");
    mgarchive::encodeText(coder, appID, "appID");
    mgarchive::encodeText(coder, appIdentifier, "appIdentifier");
    mgarchive::encodeText(coder, appName, "appName");
    mgarchive::encodeText(coder, appName4ZhTw, "appName4ZhTw");
    mgarchive::encodeText(coder, appName4EnUs, "appName4EnUs");
    mgarchive::encodeText(coder, appDescription, "description");
    mgarchive::encodeText(coder, appDescription4EnUs, "description4EnUs");
    mgarchive::encodeText(coder, appDescription4ZhTw, "description4ZhTw");
    mgarchive::encodeText(coder, appInstallUrl, "appurl");
    coder.encodeBool(needUpdateInfo, "needUpdateInfo");
    coder.encodeBool(needUpdateIcon, "needUpdateIcon");
    coder.encodeBool(needUpdateWatermark, "needUpdateWaterMark");
    // The unsigned 32-bit numbers are widened to signed 64 bits, so a value above 2147483647, such
    // as 4294967295, is not turned negative on its way into the archive.
    coder.encodeInt64(appInfoVer, "appInfoVer");
    mgarchive::encodeText(coder, appIconUrl, "appiconurl");
    mgarchive::encodeText(coder, appWatermarkUrl, "appwatermarkurl");
    coder.encodeInt64(lastUpdateInfoTime, "lastUpdateInfoTime");
    coder.encodeInt64(lastUpdateWatermarkTime, "lastUpdateWatermarkTime");
    coder.encodeInt64(lastUpdateIconTime, "lastUpdateIconTime");
    mgarchive::encodeText(coder, appTypeList, "apptypelist");
    mgarchive::encodeText(coder, appDevInfo, "appdevinfo");
    coder.encodeInt64(appInfoFlag, "appinfoflag");
    coder.encodeInt64(appUpdateVersion, "appupdateversion");
    coder.encodeBool(appCanShowNew, "appcanshownew");
    coder.encodeBool(isNewApp, "isnewapp");
    mgarchive::encodeText(coder, appDownloadUrl, "appdownloadurl");
    mgarchive::encodeText(coder, appDownloadUrlMD5, "appdownloadurlmd5");
    coder.encodeInt64(nextUpdateInfoTime, "nextupdateinfotime");
}

std::string AppRegisterInfo::description() const
{
    // An unset text prints as (null), so a new record gives "{ name:(null) appid:(null)}"; a text
    // that is set but empty prints as nothing.
    return "{ name:" + appName.value_or("(null)") + " appid:" + appID.value_or("(null)") + "}";
}
