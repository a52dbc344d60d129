#pragma once
// What the Mingle app knows of a registered application: names, description,
// links, icon and watermark state. A keyed-archivable record; a new one has
// every number zero, every flag false and every text unset.

#include "platform/foundation/Coding.h"
#include "social/platforms/MGMediaObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class AppRegisterInfo : public ns::Coding {
public:
    static constexpr std::string_view kCodingClassName = "AppRegisterInfo";
    static std::shared_ptr<AppRegisterInfo> initWithCoder(ns::KeyedUnarchiver& coder);
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;

    // "{ name:<appName> appid:<appID>}"
    std::string description() const;

    std::uint32_t appInfoVer { 0 };
    bool needUpdateInfo { false };
    bool needUpdateIcon { false };
    bool needUpdateWatermark { false };
    MGText appName;
    MGText appName4ZhTw;
    MGText appName4EnUs;
    MGText appID;
    MGText appIdentifier;
    MGText appDescription;
    MGText appDescription4ZhTw;
    MGText appDescription4EnUs;
    MGText appInstallUrl;
    bool appAddedByUser { false };
    MGText appIconUrl;
    MGText appWatermarkUrl;
    std::uint32_t lastUpdateInfoTime { 0 };
    std::uint32_t lastUpdateWatermarkTime { 0 };
    std::uint32_t lastUpdateIconTime { 0 };
    MGText appTypeList;
    MGText appDevInfo;
    std::uint32_t appInfoFlag { 0 };
    std::uint32_t appUpdateVersion { 0 };
    bool appCanShowNew { false };
    bool isNewApp { false };
    MGText appDownloadUrl;
    MGText appDownloadUrlMD5;
    std::uint32_t nextUpdateInfoTime { 0 };
    // Kept in memory only.
    std::uint32_t rankWeight { 0 };
};
