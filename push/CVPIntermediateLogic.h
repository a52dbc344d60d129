#pragma once
// The two decisions between the facade and the requests: whether a device
// token is registered or a launch reported, and how an opened notification
// is reported. Main thread.

#include "platform/foundation/Data.h"

class CVPMessage;

class CVPIntermediateLogic {
public:
    // A token other than the registered one is registered; the registered
    // one reports a launch under the launch policy (0 once a day, 1 never,
    // 2 every time).
    static void registerDeviceToken(const ns::Data& token);
    // By the message's click policy: 0 now, 1 with the next report, 2 never.
    static void prepareForClickReport(const CVPMessage& message);
};
