/*
 * Archives and restores one comment and words its age in Chinese. The two coder methods must agree
 * on the key names and on the form of each value, since an archive is read back by key.
 */
#include "social/CVSCommentEntity.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Value.h"

#include <cmath>

std::shared_ptr<CVSCommentEntity> CVSCommentEntity::initWithCoder(ns::KeyedUnarchiver& coder)
{
    auto comment = std::make_shared<CVSCommentEntity>();
    comment->uid = coder.decodeString("uid");
    comment->content = coder.decodeString("content");
    comment->nickName = coder.decodeString("nickName");
    comment->userAvatar = coder.decodeString("userAvatar");
    // An unset location is not archived, and anything but an array of two leaves it unset here.
    ns::Value place = coder.decodeValue("location");
    if (place.is_array() && place.size() == 2)
        comment->location = CVSocialLocation { ns::doubleValue(place[0]), ns::doubleValue(place[1]) };
    const double date = coder.decodeDouble("dateInterval");
    // The cast is undefined for NaN or a value outside int64, so the range is checked first; 9e18
    // lies just under the limit of about 9.22e18. A rejected date becomes 0.
    comment->dateInterval = std::isfinite(date) && std::fabs(date) < 9e18 ? static_cast<std::int64_t>(date) : 0;
    return coder.failed() ? nullptr : comment;
}

void CVSCommentEntity::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    coder.encodeString(uid, "uid");
    coder.encodeString(content, "content");
    coder.encodeString(nickName, "nickName");
    coder.encodeString(userAvatar, "userAvatar");
    if (location)
        coder.encodeValue(ns::Value::array({ location->latitude, location->longitude }), "location");
    coder.encodeDouble(static_cast<double>(dateInterval), "dateInterval");
}

std::string CVSCommentEntity::getDateString(double now) const
{
    // Both sides are cut to whole seconds: now 1000.9 and dateInterval 940500 give 1000 - 940 =
    // 60, "1 分钟前".
    const double seconds = std::floor(now) - static_cast<double>(dateInterval / 1000);
    // A clock that runs behind the server's shows "0 秒前", not a negative age.
    const std::int32_t d = seconds <= 0 ? 0 : seconds >= 2147483647.0 ? 2147483647 : static_cast<std::int32_t>(seconds);
    if (d <= 59)
        return ns::format("%d 秒前", d);
    // The limits lie one unit past the hour and the day: 3659 seconds reads as 60 minutes and 3660
    // as 1 hour, 89999 as 24 hours and 90000 as 1 day.
    if (d < 3660)
        return ns::format("%d 分钟前", d / 60);
    if (d < 90000)
        return ns::format("%d 小时前", d / 3600);
    return ns::format("%d 天前", d / 86400);
}

std::string CVSCommentEntity::description() const
{
    return ns::description(
        ns::Value { { "_content", content }, { "_nickName", nickName }, { "_dateInterval", dateInterval } });
}
