#pragma once
// The analytics client's log: "Corvane: <message>" in the system log, only
// while logging is enabled in the client's settings.

#include "analytics/CVStatsApp.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"

template <typename... Args>
void cvanLog(std::string_view fmt, const Args&... args)
{
    if (CVStatsApp::shared().logEnabled())
        ns::log("Corvane: " + ns::format(fmt, args...));
}
