// The fault run of the whole tour: the program starts the simulator, and
// under every screen it reaches stops it (or hangs it), then starts it again
// on the same ports while the application keeps running. Every screen ends
// its busy overlay within the load time-out and shows its data again
// without being opened again; the lists that load again on a refresh say
// so with the network message. The tour is walked in four runs of its
// parts (the registered screens in two shares), each a test (and CTest
// entry) of its own: the whole of it took minutes on a loaded machine. The PNGs of each screen, failing and back,
// go to fault-run/<walk>/ under $BRENMOOR_PNG_DIR (or the test's home).
#include "tests/support/PngPath.h"
#include "tests/tools/brenmoor/ProgramHarness.h"
#include "tools/brenmoor/ScreenTour.h"

#include "platform/foundation/Text.h"
#include "shell/AppViewController.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <vector>

namespace {

struct Walk {
    const char* name;
    const char* parts;  // brenmoor's --only
    // The screens that load again on a refresh and say what went wrong (the
    // detail screen keeps its charts, the article its text, and the live
    // flash fails quietly, as designed).
    std::vector<const char*> sayTheNetworkFailed;
};

const Walk kWalks[] = {
    { "TabsAndQuotes", "tabs,quotes", { "quote-list" } },
    { "NewsToTheMeTab", "news,live-flash,calendar,me-tab", { "news-list", "calendar" } },
    { "RegisteredScreens1Of2", "registered:1/2", { "QVNewsView" } },
    { "RegisteredScreens2Of2", "registered:2/2", { "QVCalendarView" } },
};

void PrintTo(const Walk& walk, std::ostream* out) { *out << walk.name; }

class FaultRunOf : public ::testing::TestWithParam<Walk> { };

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

TEST_P(FaultRunOf, EveryScreenFailsVisiblyAndComesBackWithoutReopening)
{
    const Walk& walk = GetParam();
    ProgramHarness harness;
    std::filesystem::path directory = testsupport::pngPath("fault-run") + "/" + walk.name;
    std::filesystem::remove_all(directory);
    auto brenmoor = harness.startBrenmoor({ "--fault-tour", directory.string(), "--simulator",
        ProgramHarness::program("BRENMOOR_SIMULATOR"), "--only", walk.parts, "--timeout", "10" });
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
    const std::string message = std::string("\"") + AppViewController::kNetworkFailure + "\"";
    for (const char* screen : walk.sayTheNetworkFailed) {
        SCOPED_TRACE(screen);
        ASSERT_TRUE(rows.count(screen));
        EXPECT_TRUE(rows[screen][2].starts_with(message)) << rows[screen][2];
    }
    EXPECT_EQ(*status, 0) << brenmoor->output();
}

INSTANTIATE_TEST_SUITE_P(FaultRun, FaultRunOf, ::testing::ValuesIn(kWalks),
    [](const ::testing::TestParamInfo<Walk>& info) { return std::string(info.param.name); });

// Together the walks take every part of the tour a guest reaches, once
// (the registered screens in their two shares).
TEST(FaultRun, TheWalksTakeEveryPartOfTheLoggedOutTour)
{
    std::set<std::string> walked;
    for (const Walk& walk : kWalks)
        for (const std::string& part : ns::split(walk.parts, ","))
            EXPECT_TRUE(walked.insert(part).second) << part << " is walked twice";
    std::set<std::string> tour(ScreenTour::parts().begin(), ScreenTour::parts().end());
    tour.erase("logged-in");
    tour.erase("registered");
    tour.insert({ "registered:1/2", "registered:2/2" });
    EXPECT_EQ(walked, tour);
}
