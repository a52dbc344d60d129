#pragma once
// The trading client's screens that other screens open.

#include <memory>

namespace ui {
class ViewController;
}

class TradingScreens {
public:
    virtual ~TradingScreens() = default;
    // The trading client's entry screen.
    virtual std::shared_ptr<ui::ViewController> tradeMainView() = 0;
};
