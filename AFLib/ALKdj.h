#pragma once
// KDJ for the K-line game chart: one object per owner, the same lines as
// AFKDJ, without process-wide bounds.

#include "AFLib/AFBarColumns.h"
#include "AFLib/AFSeriesMath.h"
#include "platform/foundation/ValueFwd.h"

#include <optional>

class ALKdj {
public:
    // Stores the bars and drops the lines.
    void initKlineArray(const ns::Value& bars);
    void initKlineArray(const AFBarColumns& bars);
    void kdjData();

    const std::optional<AFSeries>& kArrayData() const { return m_k; }
    void setKArrayData(std::optional<AFSeries> v) { m_k = std::move(v); }
    const std::optional<AFSeries>& dArrayData() const { return m_d; }
    void setDArrayData(std::optional<AFSeries> v) { m_d = std::move(v); }
    const std::optional<AFSeries>& jArrayData() const { return m_j; }
    void setJArrayData(std::optional<AFSeries> v) { m_j = std::move(v); }

private:
    AFSeries m_high;
    AFSeries m_low;
    AFSeries m_close;
    std::optional<AFSeries> m_k;
    std::optional<AFSeries> m_d;
    std::optional<AFSeries> m_j;
};
