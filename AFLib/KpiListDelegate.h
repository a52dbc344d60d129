#pragma once
// What the indicator chooser tells its owner.

class KpiListDelegate {
public:
    virtual ~KpiListDelegate() = default;

    // The chosen row, which is the indicator type (0 MACD ... 7 PSY).
    virtual void kpiListSelecedType(int type) {}
};
