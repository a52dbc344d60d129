/*
 * Creates a new trading entry screen for each call.
 */
#include "trading/QVTradeScreens.h"

#include "trading/QVTradeMainView.h"

std::shared_ptr<ui::ViewController> QVTradeScreens::tradeMainView() { return std::make_shared<QVTradeMainView>(); }
