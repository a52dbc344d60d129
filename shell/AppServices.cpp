#include "shell/AppServices.h"

#include "shell/AccountScreens.h"
#include "shell/PriceWarningService.h"
#include "shell/PushService.h"
#include "shell/SharingService.h"
#include "shell/StatsService.h"
#include "shell/TradingScreens.h"

namespace {
AppServices* g_shared = nullptr;
}

AppServices& AppServices::shared()
{
    // Main thread only, as the screens that use it; never destroyed.
    if (!g_shared)
        g_shared = new AppServices();
    return *g_shared;
}

void AppServices::resetShared()
{
    shared() = AppServices();
}
