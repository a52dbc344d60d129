// render-charts as a person runs it: every chart of both phone heights is a
// PNG that decodes and shows more than one colour.
#include "platform/foundation/AppHome.h"
#include "platform/graphics/Image.h"
#include "tools/process/ChildProcess.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

TEST(RenderCharts, WritesEveryChartOfBothPhoneHeights)
{
    const std::filesystem::path out = ns::AppHome::temporaryDirectory() / "charts";
    ChildProcess::Options options;
    options.outputFile = (ns::AppHome::temporaryDirectory() / "render.out").string();
    auto render = ChildProcess::start(
        { ChildProcess::programNamed("BRENMOOR_RENDER_CHARTS"), out.string(), "1" }, options);
    ASSERT_TRUE(render);
    std::optional<int> status = render->wait(60);
    // No status means the program was still running when the wait ran out. Stopping here also
    // guards the dereference below.
    ASSERT_TRUE(status) << "render-charts did not end";
    EXPECT_EQ(*status, 0);

    const char* names[] = { "timeshare", "kline", "kpi-0-MACD", "kpi-1-VOL", "kpi-2-RSI", "kpi-3-BOLL",
                            "kpi-4-KDJ", "kpi-5-OBV", "kpi-6-CCI", "kpi-7-PSY", "crosshair" };
    // Keyed by folder and chart, such as "screen-480/kline", to compare the two phones after the
    // loop.
    std::map<std::string, double> heights;
    for (const char* folder : { "screen-480", "screen-568" }) {
        for (const char* name : names) {
            const std::filesystem::path file = out / folder / (std::string(name) + ".png");
            SCOPED_TRACE(file.string());
            ns::Error error;
            auto image = cg::Image::load(file.string(), 1, &error);
            ASSERT_TRUE(image) << error.localizedDescription();
            std::set<std::uint32_t> colours;
            // Every third pixel each way is enough to tell a drawn chart, and reads about a ninth
            // of the image.
            for (int y = 0; y < image->pixelHeight(); y += 3)
                for (int x = 0; x < image->pixelWidth(); x += 3) {
                    cg::Color c = image->pixelAt(x, y);
                    // Packs the colour into one number, each channel cut down to a whole 0 to 255:
                    // red 1, green 0.5, blue 0 gives 0xFF7F00.
                    colours.insert((std::uint32_t(c.r() * 255) << 16) | (std::uint32_t(c.g() * 255) << 8)
                                   | std::uint32_t(c.b() * 255));
                }
            // At least three sampled colours are needed, so a background with a single other
            // colour still fails.
            EXPECT_GT(colours.size(), 2u) << "blank";
            heights[std::string(folder) + "/" + name] = image->size().height;
        }
    }
    // The taller phone's volume and indicator charts are 88 taller.
    EXPECT_EQ(heights["screen-568/timeshare"] - heights["screen-480/timeshare"], 88);
    EXPECT_EQ(heights["screen-568/crosshair"] - heights["screen-480/crosshair"], 88);
    // A missing key would read as 0 and two zeros would pass, but the image assertion in the loop
    // ends the test before that.
    EXPECT_EQ(heights["screen-568/kline"], heights["screen-480/kline"]);
}
