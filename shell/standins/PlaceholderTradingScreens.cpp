/*
 * Records the request for the trading view, then returns a fresh placeholder each time.
 */
#include "shell/standins/PlaceholderTradingScreens.h"

#include "shell/standins/PlaceholderScreen.h"

std::shared_ptr<ui::ViewController> PlaceholderTradingScreens::tradeMainView()
{
    calls.record("QVTradeMainView");
    return std::make_shared<PlaceholderScreen>("QVTradeMainView");
}
