#pragma once
// Who keeps the sharing application key and the platforms' application
// information (keys of the client applications) that the service hands
// out: the platform handler base, once it is installed. The data layer
// asks the service and hands the reply over through this interface, so it
// needs nothing of the handlers.

#include "social/platforms/CVJsonBase.h"

#include <string>

class CVSocialAppInfoReceiver {
public:
    virtual ~CVSocialAppInfoReceiver() = default;
    virtual void setAppKey(const std::string& appKey) = 0;
    // The "data" of the service's application-information reply.
    virtual void setAppInfo(const CVJsonValue& appInfo) = 0;
};
