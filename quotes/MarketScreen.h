#pragma once
// What the quote tab offers the start-up: showing the quotes of a market.

#include <string>

class MarketScreen {
public:
    virtual ~MarketScreen() = default;
    virtual void marketDataLoadWithExcode(const std::string& exCode) = 0;
};
