/*
 * Holds the share content kinds, one type for each platform name. A constructor here does no more
 * than pass its fixed name to CVSocialSnsData, and the fields added here start out unset or at 0.
 * The base gives each new record a URL resource of its own, but copying a record copies the
 * shared_ptr, so both copies then use the same resource.
 */
#pragma once
// The per-platform content kinds of CVSocialExtConfig: each is
// CVSocialSnsData with the few fields its platform reads. They are records
// without behaviour, kept together as one family.

#include "platform/foundation/Data.h"
#include "social/CVSocialSnsData.h"

#include <optional>
#include <string>

// Fields of every Mingle kind; message type 0 lets the Mingle handler choose.
struct CVSocialMingleFields {
    std::optional<std::string> title;
    int mgMessageType { 0 };
    std::optional<std::string> url;
    // Unset and empty are different states here: an optional holding empty Data still tests true.
    std::optional<ns::Data> fileData;
    std::optional<std::string> extInfo;
};

// Adds no fields; the type only fixes the name, so the common text, image and resource are its
// whole content.
struct CVSocialBlipperData : CVSocialSnsData {
    CVSocialBlipperData()
        : CVSocialSnsData("blipper")
    {
    }
};
struct CVSocialTencentData : CVSocialSnsData {
    CVSocialTencentData()
        : CVSocialSnsData("tencent")
    {
    }
    std::optional<std::string> title, author;
};
// The Mingle fields are a second base, so code can take any of the three Mingle kinds as
// CVSocialMingleFields. That base has no virtual destructor: delete a record only through its own
// type or CVSocialSnsData.
struct CVSocialMingleSessionData : CVSocialSnsData, CVSocialMingleFields {
    CVSocialMingleSessionData()
        : CVSocialSnsData("mgsession")
    {
    }
};
struct CVSocialMingleTimelineData : CVSocialSnsData, CVSocialMingleFields {
    CVSocialMingleTimelineData()
        : CVSocialSnsData("mgtimeline")
    {
    }
};
// The name as the record sets it (table key "mgfavorite").
struct CVSocialMingleFavorite : CVSocialSnsData, CVSocialMingleFields {
    CVSocialMingleFavorite()
        : CVSocialSnsData("mgfavorate")
    {
    }
};
struct CVSocialQQData : CVSocialSnsData {
    CVSocialQQData()
        : CVSocialSnsData("qq")
    {
    }
    std::optional<std::string> url, title;
    int qqMessageType { 0 };
};
struct CVSocialQzoneData : CVSocialSnsData {
    CVSocialQzoneData()
        : CVSocialSnsData("qzone")
    {
    }
    std::optional<std::string> title, url;
};
struct CVSocialRenrenData : CVSocialSnsData {
    CVSocialRenrenData()
        : CVSocialSnsData("renren")
    {
    }
    std::optional<std::string> url, appName;
};
struct CVSocialDoubanData : CVSocialSnsData {
    CVSocialDoubanData()
        : CVSocialSnsData("douban")
    {
    }
};
struct CVSocialLWSessionData : CVSocialSnsData {
    CVSocialLWSessionData()
        : CVSocialSnsData("lwsession")
    {
    }
    std::optional<std::string> url;
};
struct CVSocialLWTimelineData : CVSocialSnsData {
    CVSocialLWTimelineData()
        : CVSocialSnsData("lwtimeline")
    {
    }
    std::optional<std::string> url;
};
struct CVSocialYXSessionData : CVSocialSnsData {
    CVSocialYXSessionData()
        : CVSocialSnsData("yxsession")
    {
    }
    // Stays 0 until someone sets a type, so a reader cannot tell an explicit 0 from an untouched
    // record.
    int yxMessageType { 0 };
    std::optional<std::string> url;
};
struct CVSocialYXTimelineData : CVSocialSnsData {
    CVSocialYXTimelineData()
        : CVSocialSnsData("yxtimeline")
    {
    }
    int yxMessageType { 0 };
    std::optional<std::string> url;
};
struct CVSocialFacebookData : CVSocialSnsData {
    CVSocialFacebookData()
        : CVSocialSnsData("facebook")
    {
    }
    std::optional<std::string> title, url;
};
struct CVSocialTwitterData : CVSocialSnsData {
    CVSocialTwitterData()
        : CVSocialSnsData("twitter")
    {
    }
};
struct CVSocialInstagramData : CVSocialSnsData {
    CVSocialInstagramData()
        : CVSocialSnsData("instagram")
    {
    }
};
struct CVSocialEmailData : CVSocialSnsData {
    CVSocialEmailData()
        : CVSocialSnsData("email")
    {
    }
    std::optional<std::string> title;  // the mail's subject
};
struct CVSocialSmsData : CVSocialSnsData {
    CVSocialSmsData()
        : CVSocialSnsData("sms")
    {
    }
};
