/*
 * Fills the name map from the content members and answers lookups by platform name. The names
 * differ from the member names in places: "laiwang" leads to lwsessionData and "yixin_circle" to
 * yxtimelineData.
 */
#include "social/CVSocialExtConfig.h"

CVSocialExtConfig::CVSocialExtConfig()
    : m_snsDataDictionary {
        { "blipper", blipperData },
        { "tencent", tencentData },
        { "mgsession", mingleSessionData },
        { "mgtimeline", mingleTimelineData },
        { "mgfavorite", mingleFavoriteData },
        { "qq", qqData },
        { "qzone", qzoneData },
        { "renren", renrenData },
        { "douban", doubanData },
        { "laiwang", lwsessionData },
        { "laiwang_dynamic", lwtimelineData },
        { "yixin", yxsessionData },
        { "yixin_circle", yxtimelineData },
        { "facebook", facebookData },
        { "twitter", twitterData },
        { "instagram", instagramData },
        { "email", emailData },
        { "sms", smsData },
    }
{
}

std::shared_ptr<CVSocialSnsData> CVSocialExtConfig::snsData(std::string_view platformName) const
{
    // The map's std::less<> comparator lets a string_view be looked up without first building a
    // std::string.
    auto found = m_snsDataDictionary.find(platformName);
    return found == m_snsDataDictionary.end() ? nullptr : found->second;
}
