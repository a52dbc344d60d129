// Renders every chart of the quote detail screen for a generated series into
// PNG files, so a person can see what the charts look like, once for each
// phone height: the folders screen-480 and screen-568 (the taller phone, whose
// volume and indicator charts are taller) each hold
//   timeshare.png        the time-share chart over its volume chart
//   kline.png            the K-line chart with its MA5, MA10 and MA20 lines
//   kpi-<type>-<name>.png each indicator sub-chart under its caption row
//   crosshair.png        the K-line and MACD charts with the crosshair panel
//
// Usage: render-charts <output folder> [scale]

#include "AFLib/AFFingerView.h"
#include "AFLib/AFKLineQuartzView.h"
#include "AFLib/AFKpiQuartzView.h"
#include "AFLib/AFMarketData.h"
#include "AFLib/AFSetting.h"
#include "AFLib/AFTimeQuartzView.h"
#include "AFLib/AFUtils.h"
#include "AFLib/AFVolumeQuartzView.h"
#include "AFLib/MarketKpiInfo.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/RasterContext.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A reproducible walk of prices around 1800 with two decimals.
class Walk {
public:
    double next()
    {
        m_seed = m_seed * 1664525u + 1013904223u;
        m_price += (static_cast<int>(m_seed >> 24) - 126) / 40.0;
        return std::round(m_price * 100) / 100;
    }
    unsigned volume() { return 200 + (m_seed >> 20) % 800; }

private:
    std::uint32_t m_seed { 12345 };
    double m_price { 1800 };
};

// A session of 240 points of which 180 have passed.
ns::Value timeShareRows()
{
    Walk walk;
    ns::Value rows = ns::Value::array();
    for (int i = 0; i < 180; ++i) {
        double close = walk.next();
        rows.push_back({ { "Close", ns::format("%.2f", close) }, { "High", ns::format("%.2f", close + 0.3) },
                         { "Low", ns::format("%.2f", close - 0.3) }, { "Volume", ns::format("%u", walk.volume()) } });
    }
    return rows;
}

ns::Value kLineBars()
{
    Walk walk;
    ns::Value bars = ns::Value::array();
    double open = walk.next();
    for (int i = 0; i < 140; ++i) {
        double close = walk.next();
        for (int step = 0; step < 4; ++step)
            close = (close + walk.next()) / 2 + (i % 9 < 5 ? 0.8 : -0.6);
        double spread = 0.5 + (i % 5) * 0.4;
        bars.push_back({ { "Open", ns::format("%.2f", open) },
                         { "High", ns::format("%.2f", std::max(open, close) + spread) },
                         { "Low", ns::format("%.2f", std::min(open, close) - spread) },
                         { "Close", ns::format("%.2f", close) },
                         { "Volume", ns::format("%u", walk.volume() * 10) },
                         { "UpdateTime", ns::format("%lld", 1700000000LL + 86400LL * i) } });
        open = close;
    }
    return bars;
}

// A black canvas of the screen's colour for the charts to go on.
std::unique_ptr<cg::RasterContext> canvas(cg::Size size, double scale)
{
    auto context = cg::RasterContext::make(size, scale);
    if (context) {
        context->setFillColor(cg::Color::black());
        context->fillRect({ { 0, 0 }, size });
    }
    return context;
}

// A chart draws into its own layer (it clears its area), which then goes on
// the canvas at its frame.
void placeChart(cg::RasterContext& target, AFQuartzView& chart, cg::Size units)
{
    auto layer = cg::RasterContext::make(units, target.pixelScale());
    if (!layer)
        return;
    chart.drawRect(*layer, { { 0, 0 }, units });
    target.drawImage(layer->image(), { chart.frame().origin, units });
}

// Labels and panels draw over what is already there.
void placeOverlay(cg::RasterContext& target, ui::View& view)
{
    target.save();
    target.translate(view.frame().origin.x, view.frame().origin.y);
    view.drawHierarchy(target);
    target.restore();
}

bool write(const cg::RasterContext& context, const std::filesystem::path& file)
{
    ns::Error error;
    if (!context.writePNG(file.string(), &error)) {
        std::fprintf(stderr, "render-charts: %s: %s\n", file.c_str(), error.localizedDescription().c_str());
        return false;
    }
    std::printf("%s\n", file.c_str());
    return true;
}

// What the quote detail screen does when the crosshair moves.
struct CrosshairOwner : AFFingerViewDelegate {
    void afFinagerMoveX(float x) override
    {
        auto chart = kLine.lock();
        auto panel = finger.lock();
        if (!chart || !panel)
            return;
        chart->kLineCurrentPointInfo(x);
        panel->fingerKLineDataRefresh(chart->fingerKLine(), "day", AFFingerView::decimalDigits("2"));
        if (auto sub = kpi.lock()) {
            const ns::Value info = sub->kpiCurrentPointInfo(x);
            if (!info.is_null())
                MarketKpiInfo::manager()->kpiDatarefreshWithKpiType(sub->kpiType(), ns::floatValue(info["kipPointA"]),
                                                                    ns::floatValue(info["kipPointB"]),
                                                                    ns::floatValue(info["kipPointC"]));
        }
    }

    std::weak_ptr<AFKLineQuartzView> kLine;
    std::weak_ptr<AFKpiQuartzView> kpi;
    std::weak_ptr<AFFingerView> finger;
};

}  // namespace

// Every chart into `out`, at the current screen's chart heights.
static bool renderCharts(const std::filesystem::path& out, double scale)
{
    const double w = AFSetting::QUARTZ_KLINE_W();
    const double kLineH = AFSetting::QUARTZ_KLINE_H();
    const double kpiH = AFSetting::QUARTZ_KPI_H();
    bool ok = true;

    // Time-share over volume.
    auto model = AFMarketData::data();
    model->setDraw(240);
    model->initServerTimeListArray(timeShareRows());
    {
        const double timeH = AFSetting::QUARTZ_TIME_H();
        AFTimeQuartzView time({ 0, 0, w, timeH });
        AFVolumeQuartzView volume({ 0, timeH + 8, w, AFSetting::QUARTZ_VOLUME_H() });
        auto page = canvas({ w, timeH + 8 + AFSetting::QUARTZ_VOLUME_H() }, scale);
        placeChart(*page, time, { w, timeH });
        placeChart(*page, volume, { w, AFSetting::QUARTZ_VOLUME_H() });
        ok &= write(*page, out / "timeshare.png");
    }

    // The K-line chart at the newest bars.
    const ns::Value bars = kLineBars();
    auto kLine = std::make_shared<AFKLineQuartzView>(ui::Rect { 0, 20, w, kLineH });
    kLine->initKLineArray(bars, "day", false);
    {
        auto page = canvas({ w, kLineH }, scale);
        kLine->setFrame({ 0, 0, w, kLineH });
        placeChart(*page, *kLine, { w, kLineH });
        ok &= write(*page, out / "kline.png");
        kLine->setFrame({ 0, 20, w, kLineH });
    }

    // Each indicator under its caption row.
    const char* names[] = { "MACD", "VOL", "RSI", "BOLL", "KDJ", "OBV", "CCI", "PSY" };
    auto kpi = std::make_shared<AFKpiQuartzView>(ui::Rect { 0, 20, w, kpiH });
    auto captions = std::make_shared<ui::View>(ui::Rect { 0, 0, w, 20 });
    auto info = MarketKpiInfo::manager();
    info->setKpi(kpi);
    info->setKpiInfoView(captions);
    for (int type = 0; type < AFKpiQuartzView::kKpiTypeCount; ++type) {
        kpi->initKLineArray(bars, type, false);
        auto page = canvas({ w, 20 + kpiH }, scale);
        placeChart(*page, *kpi, { w, kpiH });
        info->kpiInfoDataRefreshWithKpiType(type);
        placeOverlay(*page, *captions);
        ok &= write(*page, out / ns::format("kpi-%d-%s.png", type, names[type]));
    }

    // The crosshair: a finger on the K-line chart's upper third, panel and
    // line over the K-line chart and the MACD chart, as the screen lays them.
    {
        auto finger = std::make_shared<AFFingerView>(ui::Rect { 0, 0, w, 252 + kpiH });
        auto owner = std::make_shared<CrosshairOwner>();
        owner->kLine = kLine;
        owner->kpi = kpi;
        owner->finger = finger;
        finger->setDelegate(owner);
        kLine->setAfFingerView(finger);
        kLine->setKpiQuartzView(kpi);
        kpi->initKLineArray(bars, AFKpiQuartzView::MACD, false);
        kpi->setFrame({ 0, 252, w, kpiH });
        captions->setFrame({ 0, 232, w, 20 });

        auto page = canvas({ w, 252 + kpiH }, scale);
        placeChart(*page, *kLine, { w, kLineH });
        placeChart(*page, *kpi, { w, kpiH });
        info->kpiInfoDataRefreshWithKpiType(AFKpiQuartzView::MACD);
        ui::Touch touch;
        touch.location = { 200, 30 };
        kLine->touchesBegan({ touch });
        placeOverlay(*page, *captions);
        placeOverlay(*page, *finger);
        kLine->touchesEnded({});
        ok &= write(*page, out / "crosshair.png");
    }
    return ok;
}


int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: render-charts <output folder> [scale]\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    const double scale = argc > 2 ? std::atof(argv[2]) : 2;
    ns::LogCapture quiet;  // the charts' diagnostic lines are not wanted here
    bool ok = true;
    for (int screenHeight : { 480, 568 }) {
        const std::filesystem::path folder = out / ns::format("screen-%d", screenHeight);
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            std::fprintf(stderr, "render-charts: %s: %s\n", folder.c_str(), ec.message().c_str());
            return 1;
        }
        ns::Configuration::shared().set("device.screenHeight", screenHeight);
        AFUtils::resetResolution();
        AFSetting::reset();
        ok &= renderCharts(folder, scale);
    }
    return ok ? 0 : 1;
}
