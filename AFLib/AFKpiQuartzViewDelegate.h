#pragma once
// What the indicator sub-chart tells its owner.

class AFKpiQuartzViewDelegate {
public:
    virtual ~AFKpiQuartzViewDelegate() = default;

    // After every draw: the owner shows the new bounds and captions.
    virtual void kpiQuartzViewDrawEnd() {}
};
