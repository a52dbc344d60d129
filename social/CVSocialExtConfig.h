/*
 * Creates the content objects of one record up front and holds each of them twice: as a typed
 * member, through which a platform's own fields are reached, and as a base pointer in a map keyed
 * by platform name. Both pointers lead to the same object, so a field set through the member is
 * also seen by code that found the content by name. The title, message type and media object sit
 * beside them and belong to the record as a whole.
 */
#pragma once
// The per-platform content of one share content record: one content object
// for each of 18 platforms, reachable by property and by platform name.

#include "social/CVSocialBlipperData.h"
#include "social/CVSocialDoubanData.h"
#include "social/CVSocialEmailData.h"
#include "social/CVSocialFacebookData.h"
#include "social/CVSocialInstagramData.h"
#include "social/CVSocialLWSessionData.h"
#include "social/CVSocialLWTimelineData.h"
#include "social/CVSocialMingleFavorite.h"
#include "social/CVSocialMingleSessionData.h"
#include "social/CVSocialMingleTimelineData.h"
#include "social/CVSocialQQData.h"
#include "social/CVSocialQzoneData.h"
#include "social/CVSocialRenrenData.h"
#include "social/CVSocialSmsData.h"
#include "social/CVSocialTencentData.h"
#include "social/CVSocialTwitterData.h"
#include "social/CVSocialYXSessionData.h"
#include "social/CVSocialYXTimelineData.h"

#include <any>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class CVSocialExtConfig {
public:
    CVSocialExtConfig();

    // The content object of a platform name, or null.
    std::shared_ptr<CVSocialSnsData> snsData(std::string_view platformName) const;
    const std::map<std::string, std::shared_ptr<CVSocialSnsData>, std::less<>>& snsDataDictionary() const
    {
        return m_snsDataDictionary;
    }

    // These pointers are const so that a member and its map entry cannot drift apart; the objects
    // they point to stay writable. Copying the record copies only the pointers, so both copies
    // share the same content objects, while the title, message type and media object are copied.
    // Assigning one record to another does not compile.
    const std::shared_ptr<CVSocialBlipperData> blipperData = std::make_shared<CVSocialBlipperData>();
    const std::shared_ptr<CVSocialTencentData> tencentData = std::make_shared<CVSocialTencentData>();
    const std::shared_ptr<CVSocialMingleSessionData> mingleSessionData = std::make_shared<CVSocialMingleSessionData>();
    const std::shared_ptr<CVSocialMingleTimelineData> mingleTimelineData =
        std::make_shared<CVSocialMingleTimelineData>();
    const std::shared_ptr<CVSocialMingleFavorite> mingleFavoriteData = std::make_shared<CVSocialMingleFavorite>();
    const std::shared_ptr<CVSocialQQData> qqData = std::make_shared<CVSocialQQData>();
    const std::shared_ptr<CVSocialQzoneData> qzoneData = std::make_shared<CVSocialQzoneData>();
    const std::shared_ptr<CVSocialRenrenData> renrenData = std::make_shared<CVSocialRenrenData>();
    const std::shared_ptr<CVSocialDoubanData> doubanData = std::make_shared<CVSocialDoubanData>();
    const std::shared_ptr<CVSocialLWSessionData> lwsessionData = std::make_shared<CVSocialLWSessionData>();
    const std::shared_ptr<CVSocialLWTimelineData> lwtimelineData = std::make_shared<CVSocialLWTimelineData>();
    const std::shared_ptr<CVSocialYXSessionData> yxsessionData = std::make_shared<CVSocialYXSessionData>();
    const std::shared_ptr<CVSocialYXTimelineData> yxtimelineData = std::make_shared<CVSocialYXTimelineData>();
    const std::shared_ptr<CVSocialFacebookData> facebookData = std::make_shared<CVSocialFacebookData>();
    const std::shared_ptr<CVSocialTwitterData> twitterData = std::make_shared<CVSocialTwitterData>();
    const std::shared_ptr<CVSocialInstagramData> instagramData = std::make_shared<CVSocialInstagramData>();
    const std::shared_ptr<CVSocialEmailData> emailData = std::make_shared<CVSocialEmailData>();
    const std::shared_ptr<CVSocialSmsData> smsData = std::make_shared<CVSocialSmsData>();

    // The Mingle message title (see the Mingle handler).
    std::optional<std::string> title;
    // 0 not set, 1 text, 2 image, 3 application message, 4 web page, 5 music,
    // 6 video, 7 emoticon, 8 the caller's own object in mgMediaObject.
    int mgMessageType { 0 };
    std::any mgMediaObject;

private:
    // Must stay declared after the content members: members are initialised in declaration order,
    // and the constructor copies those pointers into this map.
    std::map<std::string, std::shared_ptr<CVSocialSnsData>, std::less<>> m_snsDataDictionary;
};
