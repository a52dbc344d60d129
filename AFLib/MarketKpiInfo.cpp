/*
 * Fills a row of up to three labels with the values of one indicator. A static table gives each
 * type its label positions, colours and number formats. A full refresh rebuilds the labels and
 * reads the latest values from the chart view, while the crosshair path only rewrites texts. Both
 * end in setTexts, which pairs values with captions by position, so a full refresh for the same
 * type must come before the text-only path.
 */
#include "AFLib/MarketKpiInfo.h"

#include "AFLib/AFKpiQuartzView.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/uikit/Label.h"

#include <vector>

namespace {

ns::SharedInstance<MarketKpiInfo> s_sharedMarketKpiInfo;

// One label's place, colour and printf-style format. With a null smallFormat the value is printed
// unscaled.
struct Caption {
    double x;
    double width;
    cg::Color color;
    const char* format;
    // VOL shows ten-thousands: whole ones above 1, two decimals otherwise.
    const char* smallFormat = nullptr;
};

const std::vector<Caption>& captionsOf(int kpiType)
{
    const cg::Color white = cg::Color::white();
    const cg::Color yellow = cg::Color::yellow();
    const cg::Color magenta = cg::Color::magenta();
    // Indexed by type, so the rows must stay in type order. A row may hold at most three captions,
    // because the label and value arrays have three places.
    static const std::vector<Caption> captions[AFKpiQuartzView::kKpiTypeCount] = {
        { { 0, 80, white, "DIF=%0.4f" }, { 80, 84, yellow, "DEA=%0.4f" }, { 166, 96, magenta, "MACD=%0.4f" } },
        { { 0, 80, white, "VOL=%.0f万", "VOL=%.2f万" },
          { 80, 80, yellow, "5=%.0f万", "5=%.2f万" },
          { 160, 80, magenta, "10=%.0f万", "10=%.2f万" } },
        { { 0, 60, white, "6=%.2f" }, { 60, 80, yellow, "12=%.2f" } },
        { { 0, 66, white, "MID=%0.0f" }, { 66, 80, yellow, "UPPER=%0.0f" }, { 146, 80, magenta, "LOWER=%0.0f" } },
        { { 0, 60, white, "K=%.2f" }, { 60, 60, yellow, "D=%.2f" }, { 120, 60, magenta, "J=%.2f" } },
        { { 0, 150, white, "OBV=%.2f" } },
        { { 0, 150, yellow, "CCI = %.2f" } },
        { { 0, 150, yellow, "PSY = %.2f" } },
    };
    static const std::vector<Caption> none;
    return kpiType >= 0 && kpiType < AFKpiQuartzView::kKpiTypeCount ? captions[kpiType] : none;
}

std::string captionText(const Caption& caption, float value)
{
    if (!caption.smallFormat)
        return ns::format(caption.format, static_cast<double>(value));
    // For example, 123456 gives 12.3456 and prints as 12万, while 5000 prints as 0.50万. Exactly
    // 10000 is not above 1 and prints as 1.00万.
    const double tenThousands = value / 10000.0;
    return ns::format(tenThousands > 1 ? caption.format : caption.smallFormat, tenThousands);
}

// Values come in caption order, and position alone ties them together: macdLastMacd appears under
// DEA and macdLastDm under MACD. Unused places hold 0 and are not read, as RSI has two captions.
// Without a chart view the captions show zeros.
std::array<float, 3> lastValues(const AFKpiQuartzView* kpi, int kpiType)
{
    if (!kpi)
        return {};
    switch (kpiType) {
    case AFKpiQuartzView::MACD: return { kpi->macdLastDif(), kpi->macdLastMacd(), kpi->macdLastDm() };
    case AFKpiQuartzView::VOL: return { kpi->volLastVol(), kpi->volLastM5(), kpi->volLastM10() };
    case AFKpiQuartzView::RSI: return { kpi->rsiLastM6(), kpi->rsiLastM12(), 0 };
    case AFKpiQuartzView::BOLL: return { kpi->boolLastMid(), kpi->boolLastUp(), kpi->boolLastDown() };
    case AFKpiQuartzView::KDJ: return { kpi->kdjLastK(), kpi->kdjLastD(), kpi->kdjLastJ() };
    case AFKpiQuartzView::OBV: return { kpi->obvLast(), 0, 0 };
    case AFKpiQuartzView::CCI: return { kpi->cciLast(), 0, 0 };
    case AFKpiQuartzView::PSY: return { kpi->psyLast(), 0, 0 };
    default: return {};
    }
}

}  // namespace

std::shared_ptr<MarketKpiInfo> MarketKpiInfo::manager() { return s_sharedMarketKpiInfo.get(); }

void MarketKpiInfo::resetManager() { s_sharedMarketKpiInfo.reset(); }

void MarketKpiInfo::kpiInfoDataRefreshWithKpiType(int kpiType)
{
    // All three labels are replaced, even if the new type needs fewer. Otherwise, going from KDJ
    // to OBV would leave the old D and J captions on screen.
    for (auto& label : m_labels) {
        if (label)
            label->removeFromSuperview();
        label = std::make_shared<ui::Label>();
        label->setMinimumScaleFactor(6.0);
    }
    const std::vector<Caption>& captions = captionsOf(kpiType);
    auto container = kpiInfoView();
    for (std::size_t i = 0; i < captions.size(); ++i) {
        ui::Label& label = *m_labels[i];
        label.setFrame({ captions[i].x, 0, captions[i].width, 20 });
        label.setBackgroundColor(cg::Color::clear());
        label.setFont(cg::Font::systemFont(8));
        label.setTextColor(captions[i].color);
        label.setTextAlignment(cg::TextAlignment::Left);
        // Without a container the labels still exist and receive texts, but they belong to no view
        // until a later refresh finds one.
        if (container)
            container->addSubview(m_labels[i]);
    }
    // The temporary shared pointer from kpi() lives until this statement ends, which keeps the
    // chart view alive while its values are read.
    setTexts(kpiType, lastValues(kpi().get(), kpiType));
}

void MarketKpiInfo::kpiDatarefreshWithKpiType(int kpiType, float a, float b, float c) { setTexts(kpiType, { a, b, c }); }

void MarketKpiInfo::setTexts(int kpiType, const std::array<float, 3>& values)
{
    const std::vector<Caption>& captions = captionsOf(kpiType);
    // Before the first full refresh the labels are null, so a crosshair update has no effect.
    for (std::size_t i = 0; i < captions.size(); ++i)
        if (m_labels[i])
            m_labels[i]->setText(captionText(captions[i], values[i]));
}
