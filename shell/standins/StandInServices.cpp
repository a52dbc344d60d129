#include "shell/standins/StandInServices.h"

#include "shell/AppServices.h"
#include "shell/standins/PlaceholderAccountScreens.h"
#include "shell/standins/PlaceholderTradingScreens.h"
#include "shell/standins/RecordingPriceWarnings.h"
#include "shell/standins/RecordingPush.h"
#include "shell/standins/RecordingSharing.h"
#include "shell/standins/RecordingStats.h"

void StandInServices::installMissing(AppServices& services)
{
    if (!services.stats())
        services.setStats(std::make_shared<RecordingStats>());
    if (!services.push())
        services.setPush(std::make_shared<RecordingPush>());
    if (!services.sharing())
        services.setSharing(std::make_shared<RecordingSharing>());
    if (!services.accountScreens())
        services.setAccountScreens(std::make_shared<PlaceholderAccountScreens>());
    if (!services.tradingScreens())
        services.setTradingScreens(std::make_shared<PlaceholderTradingScreens>());
    if (!services.priceWarnings())
        services.setPriceWarnings(std::make_shared<RecordingPriceWarnings>());
}
