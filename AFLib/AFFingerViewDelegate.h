#pragma once
// What the crosshair panel tells its owner.

class AFFingerViewDelegate {
public:
    virtual ~AFFingerViewDelegate() = default;

    // The crosshair moved to x (in the chart's units): the owner looks up
    // the bar there and fills the panel and its captions.
    virtual void afFinagerMoveX(float x) {}
};
