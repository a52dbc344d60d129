// The fault run of the whole tour: the program starts the simulator, and
// under every screen it reaches stops it (or hangs it), then starts it again
// on the same ports while the application keeps running. Every screen ends
// its busy overlay within the load time-out and shows its data again
// without being opened again; the lists that load again on a refresh say
// so with the network message. The PNGs of each screen, failing and back,
// go to fault-run/ under $BRENMOOR_PNG_DIR (or the test's home).
#include "tests/support/PngPath.h"
#include "tests/tools/brenmoor/ProgramHarness.h"

#include "platform/foundation/Text.h"
#include "shell/AppViewController.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace {

// screen -> its row of faults.txt
std::map<std::string, std::vector<std::string>> faultRows(const std::filesystem::path& file)
{
    std::map<std::string, std::vector<std::string>> rows;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') {
            auto fields = ns::split(line, "\t");
            rows[fields.front()] = fields;
        }
    return rows;
}

}  // namespace

TEST(FaultRun, EveryScreenFailsVisiblyAndComesBackWithoutReopening)
{
    ProgramHarness harness;
    std::filesystem::path directory = testsupport::pngPath("fault-run");
    std::filesystem::remove_all(directory);
    auto brenmoor = harness.startBrenmoor({ "--fault-tour", directory.string(), "--simulator",
        ProgramHarness::program("BRENMOOR_SIMULATOR"), "--timeout", "10" });
    ASSERT_TRUE(brenmoor);
    auto status = brenmoor->wait(1200);
    ASSERT_TRUE(status) << "the fault run did not end";
    auto rows = faultRows(directory / "faults.txt");
    ASSERT_FALSE(rows.empty()) << brenmoor->output();
    for (const auto& [screen, row] : rows) {
        SCOPED_TRACE(screen);
        ASSERT_EQ(row.size(), 6u);
        EXPECT_TRUE(row[1] == "stopped" || row[1] == "hung");
        EXPECT_EQ(row[2].find("STILL BUSY"), std::string::npos) << row[2];
        EXPECT_TRUE(row[4].starts_with("back after ")) << row[4];
        EXPECT_TRUE(std::filesystem::exists(directory / row[3]));
    }
    // The screens that load again on a refresh say what went wrong (the
    // detail screen keeps its charts, the article its text, and the live
    // flash fails quietly, as designed).
    const std::string message = std::string("\"") + AppViewController::kNetworkFailure + "\"";
    for (const char* screen : { "quote-list", "news-list", "calendar", "QVNewsView", "QVCalendarView" }) {
        SCOPED_TRACE(screen);
        ASSERT_TRUE(rows.count(screen));
        EXPECT_TRUE(rows[screen][2].starts_with(message)) << rows[screen][2];
    }
    EXPECT_EQ(*status, 0) << brenmoor->output();
}
