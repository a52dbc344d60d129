#pragma once
// The caption row above the indicator sub-chart: up to three coloured labels
// naming the indicator's lines with their values. After each redraw of the
// sub-chart they show its newest visible values; while a finger moves over
// the chart, the values under it.

#include <array>
#include <memory>

namespace ui {
class Label;
class View;
}
class AFKpiQuartzView;

class MarketKpiInfo {
public:
    static std::shared_ptr<MarketKpiInfo> manager();
    static void resetManager();  // tests

    std::shared_ptr<AFKpiQuartzView> kpi() const { return m_kpi.lock(); }
    void setKpi(std::weak_ptr<AFKpiQuartzView> kpi) { m_kpi = std::move(kpi); }
    std::shared_ptr<ui::View> kpiInfoView() const { return m_kpiInfoView.lock(); }
    void setKpiInfoView(std::weak_ptr<ui::View> view) { m_kpiInfoView = std::move(view); }

    // New labels for the type with the sub-chart's newest values; a type
    // outside 0..7 leaves the row empty.
    void kpiInfoDataRefreshWithKpiType(int kpiType);
    // Only the texts, from the values under the crosshair.
    void kpiDatarefreshWithKpiType(int kpiType, float a, float b, float c);

    const std::shared_ptr<ui::Label>& kpiLab1() const { return m_labels[0]; }
    const std::shared_ptr<ui::Label>& kpiLab2() const { return m_labels[1]; }
    const std::shared_ptr<ui::Label>& kpiLab3() const { return m_labels[2]; }

private:
    void setTexts(int kpiType, const std::array<float, 3>& values);

    std::array<std::shared_ptr<ui::Label>, 3> m_labels;
    std::weak_ptr<AFKpiQuartzView> m_kpi;
    std::weak_ptr<ui::View> m_kpiInfoView;
};
