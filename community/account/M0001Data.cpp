/*
 * Keeps one end time in the user defaults as decimal text and works out the remaining seconds from
 * the local clock on each call, so no timer runs here.
 */
#include "community/account/M0001Data.h"

#include "AFLib/AFUtils.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"

namespace {

ns::SharedInstance<M0001Data> s_sharedM0001Data;

}  // namespace

std::shared_ptr<M0001Data> M0001Data::manager() { return s_sharedM0001Data.get(); }

void M0001Data::smsSendExpireTime()
{
    ns::UserDefaults::standard().setObject(ns::format("%lld", AFUtils::localUnixTime() + kCooldownSeconds), kExpireKey);
}

long long M0001Data::smsTimeCheck() const
{
    auto stored = ns::UserDefaults::standard().stringForKey(kExpireKey);
    if (!stored)
        return 0;
    // With an end time of 1090, a check at 1030 gives 60, and one at 1100 gives -10, reported as
    // 0.
    long long left = ns::longLongValue(*stored) - AFUtils::localUnixTime();
    return left > 0 ? left : 0;
}
