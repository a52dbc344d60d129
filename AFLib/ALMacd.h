#pragma once
// MACD for the K-line game chart: one object per owner, the same lines as
// AFMACD but without its 44-bar minimum (26 bars suffice) and without
// process-wide bounds. The bound and newest-value properties are the
// owner's; computing leaves them as they are.

#include "AFLib/AFBarColumns.h"
#include "AFLib/AFSeriesMath.h"
#include "platform/foundation/ValueFwd.h"

#include <optional>

class ALMacd {
public:
    // Stores the bars, sets maxMacd and minMacd to their start values and
    // drops the lists.
    void initKlineArray(const ns::Value& bars);
    void initKlineArray(const AFBarColumns& bars);
    void macdData();

    const std::optional<AFSeries>& macdListArray() const { return m_dea; }  // DEA
    void setMacdListArray(std::optional<AFSeries> v) { m_dea = std::move(v); }
    const std::optional<AFSeries>& difListArray() const { return m_dif; }
    void setDifListArray(std::optional<AFSeries> v) { m_dif = std::move(v); }
    const std::optional<AFSeries>& dmListArray() const { return m_histogram; }  // DIF - DEA
    void setDmListArray(std::optional<AFSeries> v) { m_histogram = std::move(v); }

    float maxMacd() const { return m_maxMacd; }
    void setMaxMacd(float v) { m_maxMacd = v; }
    float minMacd() const { return m_minMacd; }
    void setMinMacd(float v) { m_minMacd = v; }
    float lastDif() const { return m_lastDif; }
    void setLastDif(float v) { m_lastDif = v; }
    float lastMacd() const { return m_lastMacd; }
    void setLastMacd(float v) { m_lastMacd = v; }
    float lastDm() const { return m_lastDm; }
    void setLastDm(float v) { m_lastDm = v; }

private:
    AFSeries m_close;
    std::optional<AFSeries> m_dea;
    std::optional<AFSeries> m_dif;
    std::optional<AFSeries> m_histogram;
    float m_maxMacd { 0 };
    float m_minMacd { 0 };
    float m_lastDif { 0 };
    float m_lastMacd { 0 };
    float m_lastDm { 0 };
};
