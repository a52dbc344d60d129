/*
 * Reads a notification payload into plain fields once, so later code works on checked values
 * rather than on JSON. Fields that are absent or of the wrong kind fall back to defaults instead
 * of failing.
 */
#include "push/CVPMessage.h"

#include "platform/foundation/Clock.h"
#include "push/CVPushUtils.h"

CVPMessage::CVPMessage(const ns::Value& payload)
{
    CVPushUtils::outLog("CVPMessage dict [%@]", payload);
    const CVJsonValue dict(payload);
    msgId = CVPushUtils::getStringFromDictionary(dict, "d");
    const long long policy = CVPushUtils::getIntergerFromDictionary(dict, "p");
    // A "p" of 3 or -1 becomes 0, so only 0, 1 and 2 get past here.
    clickPolicy = policy >= 0 && policy <= 2 ? policy : 0;
    const CVJsonValue aps = CVPushUtils::getDictionaryFromDictionary(dict, "aps");
    // "alert" may be plain text or an object whose "body" is the text; for other kinds `alert`
    // stays empty.
    auto found = aps.find("alert");
    if (found != aps.end() && found->is_string())
        alert = found->get<std::string>();
    else if (found != aps.end() && found->is_object())
        alert = CVPushUtils::getStringFromDictionary(*found, "body");
    else
        CVPushUtils::outLog("error:apsAlert [%@]", found != aps.end() ? ns::Value(*found) : ns::Value());
    const long long badgeValue = CVPushUtils::getIntergerFromDictionary(aps, "badge");
    badge = badgeValue == CVPushUtils::kNoInteger ? 0 : badgeValue;
    // Reading time, not a payload field; CVPush::stopApp stores it as the record's time stamp.
    ts = ns::Clock::current().now();
}

std::string CVPMessage::description() const
{
    return ns::format("Message id [%@] alert [%@] badge [%ld] p [%ld]", msgId, alert.value_or("(null)"), long(badge),
                      long(clickPolicy));
}
