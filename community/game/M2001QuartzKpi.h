#pragma once
// The K-line game's indicator pane under the candles: MACD (histogram
// bars, DIF and DEA lines) or KDJ (K, D and J lines) of the revealed bars.
// The indicator is computed once per series over the whole series, and its
// last 60 values (those of the 60 playable bars) are kept; a new series
// (the next game) drops them. A series of fewer values draws no indicator.
// Main thread only.

#include "AFLib/AFSeriesMath.h"
#include "platform/uikit/View.h"

#include <memory>
#include <optional>
#include <string>

class ALKdj;
class ALMacd;
class M2001Data;

class M2001QuartzKpi : public ui::View {
public:
    static constexpr double kHeight = 50;
    enum KpiType { MACD = 1, KDJ = 2 };

    M2001QuartzKpi(ui::Rect frame, std::shared_ptr<M2001Data> model);
    ~M2001QuartzKpi() override;

    int kpiType() const { return m_kpiType; }
    void setKpiType(int type);
    // MACD and KDJ alternate.
    void changeKpiType();
    std::string kpiName() const;

    float macdMin() const { return m_macdMin; }
    float macdMax() const { return m_macdMax; }
    float kdjMin() const { return m_kdjMin; }
    float kdjMax() const { return m_kdjMax; }

    void drawRect(cg::Context& context, const ui::Rect& rect) override;

private:
    void dropListsOfAnOldSeries();
    bool prepareMacd();
    bool prepareKdj();
    void drawMACD(cg::Context& context);
    void drawKDJ(cg::Context& context);

    float m_W;
    float m_H;
    std::shared_ptr<M2001Data> m_model;
    unsigned m_seriesGeneration { 0 };
    std::unique_ptr<ALMacd> m_alMacd;
    AFSeries m_macdListArray;  // DEA
    AFSeries m_difListArray;
    AFSeries m_dmListArray;  // DIF - DEA
    std::unique_ptr<ALKdj> m_alKdj;
    AFSeries m_kArrayData;
    AFSeries m_dArrayData;
    AFSeries m_jArrayData;
    int m_kpiType { MACD };
    float m_macdMin { 0 };
    float m_macdMax { 0 };
    float m_kdjMin { 0 };
    float m_kdjMax { 0 };
};
