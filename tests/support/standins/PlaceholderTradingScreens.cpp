/*
 * Records the request for the trading screen, then returns a new placeholder of the same name.
 */
#include "tests/support/standins/PlaceholderTradingScreens.h"

#include "tests/support/standins/PlaceholderScreen.h"

std::shared_ptr<ui::ViewController> PlaceholderTradingScreens::tradeMainView()
{
    calls.record("QVTradeMainView");
    return std::make_shared<PlaceholderScreen>("QVTradeMainView");
}
