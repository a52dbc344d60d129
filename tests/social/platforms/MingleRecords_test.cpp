// The Mingle app's records of a registered application and its setting
// survive a keyed archive under the keys the Mingle app reads.

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/PropertyList.h"
#include "social/platforms/AppRegisterInfo.h"
#include "social/platforms/AppSettingItem.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace {

// What the archive stores for its root object: key -> value.
ns::Value archivedFields(const ns::Coding& record)
{
    // Goes through the real archiver but reads the bytes back as a bare property list, so the
    // tests see the stored key names and values without the unarchiver in between.
    std::optional<ns::Data> data = ns::KeyedArchiver::archivedData(record);
    EXPECT_TRUE(data);
    // Without data the archive stays empty and the helper goes on. It returns a value, so it can
    // only use EXPECT here, because gtest's ASSERT macros need a void function.
    std::optional<ns::Value> archive = data ? ns::PropertyList::propertyListWithData(*data) : std::nullopt;
    // Begins as an empty object, so a failed archive yields no fields and the caller's comparison
    // fails instead of reading something that is not there.
    ns::Value fields = ns::Value::object();
    // Under "$keys" a stored key leads to a wrapper whose "$value" holds the value. The loop takes
    // it out, so { "flag": { "$value": 0 } } becomes { "flag": 0 }. An entry without "$value"
    // comes out as an empty Value, so its key still shows.
    if (archive)
        for (const auto& [key, value] : (*archive)["$top"]["root"]["$keys"].items())
            fields[key] = value.value("$value", ns::Value());
    return fields;
}

// Gives the keys alone. A set makes the comparison independent of the order in which the record
// writes them.
std::set<std::string> archivedKeys(const ns::Coding& record)
{
    const ns::Value fields = archivedFields(record);
    std::set<std::string> keys;
    for (const auto& [key, value] : fields.items())
        keys.insert(key);
    return keys;
}

// Sets all the fields the round trip compares. Texts and numbers differ from one another, so two
// fields written under each other's keys show up as wrong values.
AppRegisterInfo filledInfo()
{
    AppRegisterInfo info;
    info.appInfoVer = 7;
    info.needUpdateInfo = true;
    info.needUpdateIcon = false;
    info.needUpdateWatermark = true;
    info.appName = "财经行情";
    info.appName4ZhTw = "財經行情";
    info.appName4EnUs = "Quotes";
    info.appID = "mgd0a1b2c3";
    info.appIdentifier = "com.example.quotes";
    info.appDescription = "行情与交易";
    info.appDescription4ZhTw = "行情與交易";
    info.appDescription4EnUs = "Quotes and trading";
    info.appInstallUrl = "https://example.com/install";
    info.appAddedByUser = true;
    info.appIconUrl = "https://example.com/icon.png";
    info.appWatermarkUrl = "https://example.com/mark.png";
    // The four times differ by one second, so a mix-up of neighbours shows: 1700000002 belongs to
    // the watermark and 1700000003 to the icon.
    info.lastUpdateInfoTime = 1700000001;
    info.lastUpdateWatermarkTime = 1700000002;
    info.lastUpdateIconTime = 1700000003;
    info.appTypeList = "1,2";
    info.appDevInfo = "dev";
    // The largest 32-bit value, 4294967295. It would come back changed if the flag went through a
    // signed 32-bit number on its way.
    info.appInfoFlag = 0xFFFFFFFFu;
    info.appUpdateVersion = 12;
    info.appCanShowNew = false;
    info.isNewApp = true;
    info.appDownloadUrl = "https://example.com/app";
    info.appDownloadUrlMD5 = "0123456789abcdef";
    info.nextUpdateInfoTime = 1700000004;
    // Must not be 0: the field is not archived, and only a value other than its default shows that
    // it gets lost.
    info.rankWeight = 99;
    return info;
}

TEST(MingleRecords, RegisterInfoRoundTripsUnderItsKeys)
{
    const AppRegisterInfo info = filledInfo();
    // Compares the whole set, so a key too many fails as well as a missing one. Key and field
    // names differ in places: appAddedByUser is stored as "added", appInstallUrl as "appurl", and
    // "needUpdateWaterMark" has a capital M. Renaming a field must leave its key alone.
    EXPECT_EQ(archivedKeys(info),
        (std::set<std::string> { "added", "appID", "appIdentifier", "appName", "appName4ZhTw", "appName4EnUs",
            "description", "description4EnUs", "description4ZhTw", "appurl", "needUpdateInfo", "needUpdateIcon",
            "needUpdateWaterMark", "appInfoVer", "appiconurl", "appwatermarkurl", "lastUpdateInfoTime",
            "lastUpdateWatermarkTime", "lastUpdateIconTime", "apptypelist", "appdevinfo", "appinfoflag",
            "appupdateversion", "appcanshownew", "isnewapp", "appdownloadurl", "appdownloadurlmd5",
            "nextupdateinfotime" }));

    // Each field under its own key, as the Mingle app reads them.
    EXPECT_EQ(archivedFields(info),
        (ns::Value { { "appInfoVer", 7 }, { "needUpdateInfo", true }, { "needUpdateIcon", false },
            { "needUpdateWaterMark", true }, { "appName", "财经行情" }, { "appName4ZhTw", "財經行情" },
            { "appName4EnUs", "Quotes" }, { "appID", "mgd0a1b2c3" }, { "appIdentifier", "com.example.quotes" },
            { "description", "行情与交易" }, { "description4ZhTw", "行情與交易" },
            { "description4EnUs", "Quotes and trading" }, { "appurl", "https://example.com/install" },
            { "added", true }, { "appiconurl", "https://example.com/icon.png" },
            { "appwatermarkurl", "https://example.com/mark.png" }, { "lastUpdateInfoTime", 1700000001 },
            { "lastUpdateWatermarkTime", 1700000002 }, { "lastUpdateIconTime", 1700000003 }, { "apptypelist", "1,2" },
            { "appdevinfo", "dev" }, { "appinfoflag", 0xFFFFFFFFu }, { "appupdateversion", 12 },
            { "appcanshownew", false }, { "isnewapp", true }, { "appdownloadurl", "https://example.com/app" },
            { "appdownloadurlmd5", "0123456789abcdef" }, { "nextupdateinfotime", 1700000004 } }));

    std::optional<ns::Data> data = ns::KeyedArchiver::archivedData(info);
    ASSERT_TRUE(data);
    auto read = ns::KeyedUnarchiver::unarchivedObjectOfClass<AppRegisterInfo>(*data);
    ASSERT_TRUE(read);
    AppRegisterInfo expected = info;
    expected.rankWeight = 0;  // not archived
    // Bundles references to the fields into a tuple, so two records can be compared without an
    // operator of their own. The tuple copies nothing, so the record has to outlive it. A field
    // added to AppRegisterInfo is compared only once it is listed here.
    const auto fields = [](const AppRegisterInfo& r) {
        return std::tie(r.appInfoVer, r.needUpdateInfo, r.needUpdateIcon, r.needUpdateWatermark, r.appName,
            r.appName4ZhTw, r.appName4EnUs, r.appID, r.appIdentifier, r.appDescription, r.appDescription4ZhTw,
            r.appDescription4EnUs, r.appInstallUrl, r.appAddedByUser, r.appIconUrl, r.appWatermarkUrl,
            r.lastUpdateInfoTime, r.lastUpdateWatermarkTime, r.lastUpdateIconTime, r.appTypeList, r.appDevInfo,
            r.appInfoFlag, r.appUpdateVersion, r.appCanShowNew, r.isNewApp, r.appDownloadUrl, r.appDownloadUrlMD5,
            r.nextUpdateInfoTime, r.rankWeight);
    };
    EXPECT_TRUE(fields(*read) == fields(expected));
    EXPECT_EQ(read->description(), "{ name:财经行情 appid:mgd0a1b2c3}");
}

TEST(MingleRecords, NewRecordsKeepTheirTextsUnset)
{
    // A record with no field set, to see what the round trip makes of absent texts.
    std::optional<ns::Data> data = ns::KeyedArchiver::archivedData(AppRegisterInfo());
    ASSERT_TRUE(data);
    auto info = ns::KeyedUnarchiver::unarchivedObjectOfClass<AppRegisterInfo>(*data);
    ASSERT_TRUE(info);
    // The texts are optionals, and they must come back without a value, not as empty strings.
    EXPECT_FALSE(info->appName || info->appID || info->appDescription || info->appDownloadUrlMD5);
    EXPECT_EQ(info->appInfoVer, 0u);
    EXPECT_FALSE(info->appAddedByUser);
    EXPECT_EQ(info->description(), "{ name:(null) appid:(null)}");

    AppSettingItem item;
    // An unset text writes no key at all, while the number and the bool are written even at their
    // defaults. So a new item has exactly these two keys.
    EXPECT_EQ(archivedKeys(item), (std::set<std::string> { "flag", "appAddedByUser" }));
    item.appID = "mgd0a1b2c3";
    // An empty text is a value, unlike an unset one: "openID" must then be in the archive and come
    // back as "".
    item.openID = "";
    // 2147483649, with the highest and the lowest of the 32 bits set. A signed 32-bit step in
    // between would turn it negative.
    item.flag = 0x80000001u;
    item.appAddedByUser = true;
    EXPECT_EQ(archivedFields(item),
        (ns::Value {
            { "appID", "mgd0a1b2c3" }, { "openID", "" }, { "flag", 0x80000001u }, { "appAddedByUser", true } }));
    data = ns::KeyedArchiver::archivedData(item);
    ASSERT_TRUE(data);
    auto read = ns::KeyedUnarchiver::unarchivedObjectOfClass<AppSettingItem>(*data);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->appID, item.appID);
    // Compared with an optional that holds "", so a text read back as unset would fail here.
    EXPECT_EQ(read->openID, std::optional<std::string>(""));
    EXPECT_EQ(read->flag, 0x80000001u);
    EXPECT_TRUE(read->appAddedByUser);
}

// Archives that another program wrote: a number beyond 32 bits or a value of
// the wrong kind refuses the record instead of wrapping or guessing.
TEST(MingleRecords, RefusesValuesThatDoNotFit)
{
    struct Case {
        const char* key;
        ns::Value value;
    };
    // 4294967296 is one more than 32 bits hold and would wrap to 0, and -1 would wrap to
    // 4294967295. The other two have the wrong kind: a number for a text and a text for a bool.
    for (const Case& c : { Case { "flag", ns::Value(4294967296LL) }, Case { "flag", ns::Value(-1) },
             Case { "appID", ns::Value(5) }, Case { "appAddedByUser", ns::Value("yes") } }) {
        SCOPED_TRACE(c.key);
        // Starts from a valid archive in every round, so the one entry changed below is the only
        // reason to refuse it. For "flag" and "appAddedByUser" that entry is replaced; "appID" is
        // unset in a new item, so there it is added.
        std::optional<ns::Data> good = ns::KeyedArchiver::archivedData(AppSettingItem());
        ASSERT_TRUE(good);
        std::optional<ns::Value> archive = ns::PropertyList::propertyListWithData(*good);
        ASSERT_TRUE(archive);
        (*archive)["$top"]["root"]["$keys"][c.key] = ns::Value { { "$value", c.value } };
        std::optional<std::string> bytes =
            ns::PropertyList::dataWithPropertyList(*archive, ns::PropertyList::Format::Binary);
        ASSERT_TRUE(bytes);
        const ns::Data data(bytes->begin(), bytes->end());
        ns::Error error;
        EXPECT_FALSE(ns::KeyedUnarchiver::unarchivedObjectOfClass<AppSettingItem>(data, &error));
        // The code matters too: the refusal must be reported as corrupt data, not merely as a
        // missing record.
        EXPECT_EQ(error.code(), ns::KeyedUnarchiver::kReadCorruptError);
    }
}

}  // namespace
