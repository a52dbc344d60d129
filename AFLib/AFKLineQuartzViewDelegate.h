#pragma once
// What the K-line chart tells its owner. Every method is optional.

class AFKLineQuartzViewDelegate {
public:
    virtual ~AFKLineQuartzViewDelegate() = default;

    // First thing when a finger comes down on the chart.
    virtual void kLineQuartzViewTouchBegan() {}
    // Last thing when the finger is lifted (or the touch is cancelled).
    virtual void kLineQuartzViewTouchesEnded() {}
    // After every full draw: the owner refreshes its price and MA captions.
    virtual void kLineQuartzViewDataRefresh() {}
};
