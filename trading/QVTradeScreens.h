#pragma once
// The trading client's screens for the rest of the app (AppServices).

#include "shell/TradingScreens.h"

class QVTradeScreens : public TradingScreens {
public:
    std::shared_ptr<ui::ViewController> tradeMainView() override;
};
