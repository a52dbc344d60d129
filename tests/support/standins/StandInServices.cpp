#include "tests/support/standins/StandInServices.h"

#include "shell/AppServices.h"
#include "tests/support/standins/PlaceholderAccountScreens.h"
#include "tests/support/standins/PlaceholderTradingScreens.h"
#include "tests/support/standins/RecordingPriceWarnings.h"
#include "tests/support/standins/RecordingPush.h"
#include "tests/support/standins/RecordingSharing.h"
#include "tests/support/standins/RecordingStats.h"

void StandInServices::installMissing(AppServices& services)
{
    // No other pointer to the new object is kept here, so a test reaches it through services.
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
