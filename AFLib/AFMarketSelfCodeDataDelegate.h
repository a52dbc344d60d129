#pragma once
// The watch-list screen, told on the main thread when a watch-list load has
// ended; it then reads AFMarketNetData marketCustomCodeData and subscribes
// the quote feed to marketCustomCode.

class AFMarketSelfCodeDataDelegate {
public:
    virtual ~AFMarketSelfCodeDataDelegate() = default;

    virtual void marketSelfCodeDataLoadEnd() {}
};
