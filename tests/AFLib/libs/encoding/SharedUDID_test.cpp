/*
 * Checks how programs on one device come to share an identifier through numbered pasteboard slots.
 * Each SharedUDID object stands for one run of a program: it works on that program's user
 * defaults, where the local copy lives, and on the slots common to them all. The tests plant or
 * read slots directly, then ask for the value and look at the error, which also carries a code and
 * description on success. Code 0 means agreement, 1 an opt-out and 2 a discrepancy. The relaunch
 * pair repeats this across real processes.
 */
#include "AFLib/libs/encoding/SharedUDID.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Pasteboard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <tuple>
#include <set>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string slotName(int n) { return SharedUDID::kSlotPrefix + std::to_string(n); }

// Opens the slot without creating it, so looking does not itself occupy a slot; an absent one
// gives a null value.
ns::Value slotDict(int n)
{
    auto slot = ui::Pasteboard::pasteboardWithName(slotName(n), false);
    return slot ? SharedUDID::getDictFromPasteboard(*slot) : ns::Value();
}

// Plants a slot holding nothing but an identifier, as if another program had written it. The
// assertion ends this helper only, not the test that called it.
void putInSlot(int n, const std::string& identifier)
{
    auto slot = ui::Pasteboard::pasteboardWithName(slotName(n), true);
    ASSERT_TRUE(SharedUDID::setDict({ { SharedUDID::kIdentifierKey, identifier } }, *slot));
}

// Each program of the device has its own user defaults; all share the slots.
class SharedUDIDTest : public testing::Test {
protected:
    // Empties the slot store but leaves defaults files alone, so a test may also call it midway to
    // start over with free slots.
    void SetUp() override
    {
        for (const auto& entry : fs::directory_iterator(ui::Pasteboard::storeDirectory()))
            fs::remove(entry.path());
    }

    // Gives a program with no history, since a leftover file of that name is removed first. The
    // returned reference survives later calls: when the vector grows, the unique pointers move but
    // the defaults they own stay in place.
    ns::UserDefaults& programDefaults(const std::string& program)
    {
        fs::path file = ns::AppHome::preferencesDirectory() / (program + ".plist");
        fs::remove(file);
        return *m_defaults.emplace_back(std::make_unique<ns::UserDefaults>(file));
    }

    std::vector<std::unique_ptr<ns::UserDefaults>> m_defaults;
};

TEST_F(SharedUDIDTest, ProgramsAgreeThroughTheSlots)
{
    ns::UserDefaults& firstDefaults = programDefaults("first");
    SharedUDID first(firstDefaults);
    ns::Error error;
    const std::string identifier = first.valueWithError(&error);
    // The identifier is 40 lower-case hex digits.
    EXPECT_TRUE(std::regex_match(identifier, std::regex("[0-9a-f]{40}"))) << identifier;
    EXPECT_EQ(error.domain(), SharedUDID::kErrorDomain);
    EXPECT_EQ(error.code(), 0);
    EXPECT_EQ(ns::stringForKey(error.userInfo(), "description"), "SharedUDID succesfully retrieved");

    // Slot 0 and the local copy hold it.
    EXPECT_EQ(ns::stringForKey(slotDict(0), SharedUDID::kIdentifierKey), identifier);
    ns::Value local = firstDefaults.dictionaryForKey(SharedUDID::kDefaultsKey);
    EXPECT_EQ(ns::stringForKey(local, SharedUDID::kIdentifierKey), identifier);
    EXPECT_EQ(ns::stringForKey(local, SharedUDID::kSlotKey), slotName(0));
    EXPECT_FALSE(ns::stringForKey(local, SharedUDID::kAppUIDKey).empty());
    EXPECT_NE(ns::find(local, SharedUDID::kCreatedKey), nullptr);

    // A second call on the same object answers from memory, which only the description reveals.
    EXPECT_EQ(first.valueWithError(&error), identifier);
    EXPECT_EQ(ns::stringForKey(error.userInfo(), "description"), "SharedUDID in cache from first call");

    // A second program adopts it and takes the next slot.
    ns::UserDefaults& secondDefaults = programDefaults("second");
    SharedUDID second(secondDefaults);
    EXPECT_EQ(second.valueWithError(&error), identifier);
    EXPECT_EQ(error.code(), 0);
    EXPECT_EQ(ns::stringForKey(slotDict(1), SharedUDID::kIdentifierKey), identifier);
    EXPECT_EQ(ns::stringForKey(secondDefaults.dictionaryForKey(SharedUDID::kDefaultsKey), SharedUDID::kSlotKey), slotName(1));

    // A later run of the first program keeps its slot.
    SharedUDID firstAgain(firstDefaults);
    EXPECT_EQ(firstAgain.value(), identifier);
    // A new object over the same defaults plays the next run. Slots 0 and 1 are taken, so a
    // program that failed to recognise its own slot would have claimed slot 2.
    EXPECT_EQ(ui::Pasteboard::pasteboardWithName(slotName(2), false), nullptr);
}

TEST_F(SharedUDIDTest, NewcomerAdoptsTheMajorityAndDissentIsReported)
{
    // Slot 0 holds one identifier and slots 1 and 2 the other, so the majority must beat the
    // lowest slot. The newcomer then writes the winner to slot 3, the first free one.
    const std::string a(40, 'a'), b(40, 'b');
    putInSlot(0, a);
    putInSlot(1, b);
    putInSlot(2, b);
    SharedUDID newcomer(programDefaults("newcomer"));
    EXPECT_EQ(newcomer.value(), b);
    EXPECT_EQ(ns::stringForKey(slotDict(3), SharedUDID::kIdentifierKey), b);

    // A program whose own copy differs keeps it but says so.
    ns::UserDefaults& loyalDefaults = programDefaults("loyal");
    // The local copy is written by hand and names slot 0, which agrees with it. The slots now
    // count one sighting against three, yet the local copy wins and code 2 reports the difference.
    loyalDefaults.setObject({ { SharedUDID::kIdentifierKey, a }, { SharedUDID::kSlotKey, slotName(0) } }, SharedUDID::kDefaultsKey);
    SharedUDID loyal(loyalDefaults);
    ns::Error error;
    EXPECT_EQ(loyal.valueWithError(&error), a);
    EXPECT_EQ(error.code(), 2);
    // A backward search limited to position 0 is a test for a prefix.
    EXPECT_EQ(ns::stringForKey(error.userInfo(), "description").rfind("Found a discrepancy", 0), 0u);

    // Equally many sightings: the identifier in the lowest slot wins.
    SetUp();
    putInSlot(0, a);
    putInSlot(1, b);
    EXPECT_EQ(SharedUDID(programDefaults("tie")).value(), a);
}

// A slot's file replaced by a link (to a file anyone could have put there)
// is not read: only files in the checked folder itself count.
TEST_F(SharedUDIDTest, ASlotThatIsALinkIsNotRead)
{
    // The planted identifier sits in slot 3, below the genuine one in slot 5. With one sighting
    // each the lower slot would win, so the genuine answer proves the link was not counted.
    const std::string planted(40, 'a'), genuine(40, 'b');
    putInSlot(3, planted);
    const fs::path folder = ui::Pasteboard::storeDirectory();
    const fs::path elsewhere = ns::AppHome::temporaryDirectory() / "planted.pasteboard";
    fs::path slotFile;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find(".slot.3.") != std::string::npos)
            slotFile = entry.path();
    // Slot files are found by a part of their name; without a match the rename below would work on
    // an empty path.
    ASSERT_FALSE(slotFile.empty());
    fs::rename(slotFile, elsewhere);
    // The link takes the slot file's exact place and still leads to readable contents, so a
    // missing target can't be why the slot is ignored.
    fs::create_symlink(elsewhere, slotFile);
    putInSlot(5, genuine);

    EXPECT_EQ(SharedUDID(programDefaults("reader")).value(), genuine);
    fs::remove(elsewhere);
}

TEST_F(SharedUDIDTest, OptingOutAnswersZerosUntilOptingIn)
{
    SharedUDID program(programDefaults("private"));
    const std::string identifier = program.value();
    program.setOptOut(true);
    ns::Error error;
    // An opted-out program answers forty zeros with code 1. The real identifier is kept behind
    // them, as opting in below brings the same one back.
    EXPECT_EQ(program.valueWithError(&error), std::string(40, '0'));
    EXPECT_EQ(error.code(), 1);
    EXPECT_TRUE(std::regex_match(ns::stringForKey(error.userInfo(), "description"),
                                 std::regex("Application with unique id [0-9A-F-]{36} is opted-out from SharedUDID as of "
                                            "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\+0000")))
        << error.userInfo().dump();
    program.setOptOut(false);
    EXPECT_EQ(program.valueWithError(&error), identifier);
    EXPECT_EQ(error.code(), 0);
}

TEST_F(SharedUDIDTest, ConcurrentFirstCallsShareOneAnswer)
{
    SharedUDID program(programDefaults("threads"));
    // Sized before the threads start: each thread writes its own element, so neither a lock nor a
    // reallocation comes into play.
    std::vector<std::string> answers(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < answers.size(); ++i)
        threads.emplace_back([&, i] { answers[i] = program.value(); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(std::set<std::string>(answers.begin(), answers.end()).size(), 1u);
    // An unused slot 1 shows that eight simultaneous first calls claimed one slot between them.
    EXPECT_EQ(ui::Pasteboard::pasteboardWithName(slotName(1), false), nullptr);
}

// A run of one program in a process of its own: this test program started
// again for the test below, on that test's home, doing one action.
constexpr const char* kRelaunchVariable = "BRENMOOR_SHAREDUDID_RELAUNCH";  // "<home>|<action>"

// Skips itself in an ordinary run and acts only when the variable is set, which the parent test
// does for its child process.
TEST(SharedUDIDRelaunch, RunsOneActionWhenStartedByTheTestBelow)
{
    const char* request = std::getenv(kRelaunchVariable);
    if (!request)
        GTEST_SKIP() << "only run as a child of ProgramStartedAgainKeepsItsIdAndItsChoice";
    std::string text = request;
    // The request is cut at its first bar: "/tmp/h|optOut" gives the home "/tmp/h" and the action
    // "optOut". A home path containing a bar would be cut too early.
    std::string action = text.substr(text.find('|') + 1);
    // Set before this test first asks for a directory, so that it works in the parent's home.
    setenv("BRENMOOR_HOME", text.substr(0, text.find('|')).c_str(), 1);
    std::string answer;
    ns::Error error;
    {
        // The inner scope ends the program and its defaults before the answer is written.
        ns::UserDefaults defaults(ns::AppHome::preferencesDirectory() / "relaunched.plist");
        SharedUDID program(defaults);
        if (action == "optOut" || action == "optIn")
            program.setOptOut(action == "optOut");
        answer = program.valueWithError(&error);
    }
    // One line of answer, code and description, in the order the parent reads them back.
    std::ofstream(ns::AppHome::temporaryDirectory() / "answer.txt")
        << answer << " " << error.code() << " " << ns::stringForKey(error.userInfo(), "description");
}

TEST_F(SharedUDIDTest, ProgramStartedAgainKeepsItsIdAndItsChoice)
{
    // Starts this same executable with a filter for the child test. The assignment before the
    // command reaches the child alone, and the single quotes keep the shell from taking the bar as
    // a pipe.
    auto run = [](const std::string& action) {
        std::string command = std::string(kRelaunchVariable) + "='" + ns::AppHome::home().string() + "|" + action + "' '"
                              + fs::read_symlink("/proc/self/exe").string()
                              + "' --gtest_filter=SharedUDIDRelaunch.* >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << action;
        std::ifstream in(ns::AppHome::temporaryDirectory() / "answer.txt");
        std::string answer, code, description;
        in >> answer >> code;
        // Takes the rest of the line with its leading space, so the description is searched below
        // and not compared whole.
        std::getline(in, description);
        return std::tuple(answer, code, description);
    };
    // The file name is fixed, so a leftover from an earlier run would otherwise supply an old
    // identifier.
    fs::remove(ns::AppHome::preferencesDirectory() / "relaunched.plist");
    auto [identifier, code, description] = run("value");
    EXPECT_EQ(code, "0");
    // The program's id is stored once and its slot carries it.
    ns::UserDefaults stored(ns::AppHome::preferencesDirectory() / "relaunched.plist");
    const std::string appUID = stored.stringForKey(SharedUDID::kAppUIDKey).value_or("");
    ASSERT_FALSE(appUID.empty());
    EXPECT_EQ(ns::stringForKey(slotDict(0), SharedUDID::kAppUIDKey), appUID);

    struct Step {
        const char* action;
        std::string answer;
        const char* code;
    };
    // Each step is a new process, so what it knows comes from the files the earlier ones left
    // behind.
    const Step steps[] = {
        { "value", identifier, "0" },
        { "optOut", std::string(40, '0'), "1" },
        { "value", std::string(40, '0'), "1" },  // the opt-out outlives the process
        { "optIn", identifier, "0" },
        { "value", identifier, "0" },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.action);
        auto [answer, code, description] = run(step.action);
        EXPECT_EQ(answer, step.answer);
        EXPECT_EQ(code, step.code);
        if (code == "1") {
            // The space after the id makes sure the whole id matched and not just the start of a
            // longer one.
            EXPECT_NE(description.find("unique id " + appUID + " "), std::string::npos) << description;
        }
    }
    // The child processes have written to this file since it was opened, so the two are brought
    // together before the last read.
    stored.synchronize();
    EXPECT_EQ(stored.stringForKey(SharedUDID::kAppUIDKey), appUID);
    EXPECT_EQ(ui::Pasteboard::pasteboardWithName(slotName(1), false), nullptr) << "one program, one slot";
}

TEST_F(SharedUDIDTest, AProgramWithoutAStoredIdTakesTheOneItsSlotCarries)
{
    // A local copy made while the id was not yet stored names the id of the
    // slot it wrote.
    const std::string identifier(40, 'c');
    auto slot = ui::Pasteboard::pasteboardWithName(slotName(0), true);
    ASSERT_TRUE(SharedUDID::setDict({ { SharedUDID::kIdentifierKey, identifier }, { SharedUDID::kAppUIDKey, "OLD-ID" },
                                      { SharedUDID::kSlotKey, slotName(0) } },
                                    *slot));
    ns::UserDefaults& defaults = programDefaults("upgraded");
    // The program id appears only inside the local copy; its own entry in the defaults is left
    // unset, which is the state under test.
    defaults.setObject({ { SharedUDID::kIdentifierKey, identifier }, { SharedUDID::kAppUIDKey, "OLD-ID" },
                         { SharedUDID::kSlotKey, slotName(0) } },
                       SharedUDID::kDefaultsKey);
    SharedUDID program(defaults);
    EXPECT_EQ(program.value(), identifier);
    EXPECT_EQ(defaults.stringForKey(SharedUDID::kAppUIDKey), "OLD-ID");
    program.setOptOut(true);
    // The opt-out mark landing in slot 0 shows the program took that slot as its own.
    EXPECT_NE(ns::find(slotDict(0), SharedUDID::kOptOutKey), nullptr);
}

TEST_F(SharedUDIDTest, FreshIdentifiersAreFortyHexDigits)
{
    const std::string one = SharedUDID::generateFreshSharedUDID();
    EXPECT_TRUE(std::regex_match(one, std::regex("[0-9a-f]{40}"))) << one;
    EXPECT_NE(one, SharedUDID::generateFreshSharedUDID());
}

}  // namespace
