#pragma once
// The quote-list screens (the quotes tab, the trading client's market tab),
// told on the main thread when a list load has ended. They then read
// AFMarketNetData listData or marketCustomCodeData again.

class AFMarketListDataDelegate {
public:
    virtual ~AFMarketListDataDelegate() = default;

    // After every exchange-list load, whatever its outcome.
    virtual void marketListDataLoadEnd() {}
    // After every watch-list load, before the watch-list screen hears it.
    virtual void marketSelfCodeDataLoadEnd() {}
};
