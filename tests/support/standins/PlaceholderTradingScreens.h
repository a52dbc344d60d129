#pragma once
// Trading-screens stand-in: records each request and answers with a
// placeholder screen titled with the screen's name.

#include "shell/TradingScreens.h"
#include "tests/support/standins/RecordedCalls.h"

class PlaceholderTradingScreens : public TradingScreens {
public:
    std::shared_ptr<ui::ViewController> tradeMainView() override;

    RecordedCalls calls { "trading screens" };
};
