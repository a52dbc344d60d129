#include "AFLib/libs/encoding/SharedUDID.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Pasteboard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string slotName(int n) { return SharedUDID::kSlotPrefix + std::to_string(n); }

ns::Value slotDict(int n)
{
    auto slot = ui::Pasteboard::pasteboardWithName(slotName(n), false);
    return slot ? SharedUDID::getDictFromPasteboard(*slot) : ns::Value();
}

void putInSlot(int n, const std::string& identifier)
{
    auto slot = ui::Pasteboard::pasteboardWithName(slotName(n), true);
    ASSERT_TRUE(SharedUDID::setDict({ { SharedUDID::kIdentifierKey, identifier } }, *slot));
}

// Each program of the device has its own user defaults; all share the slots.
class SharedUDIDTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const auto& entry : fs::directory_iterator(ui::Pasteboard::storeDirectory()))
            fs::remove(entry.path());
    }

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
    EXPECT_EQ(ui::Pasteboard::pasteboardWithName(slotName(2), false), nullptr);
}

TEST_F(SharedUDIDTest, NewcomerAdoptsTheMajorityAndDissentIsReported)
{
    const std::string a(40, 'a'), b(40, 'b');
    putInSlot(0, a);
    putInSlot(1, b);
    putInSlot(2, b);
    SharedUDID newcomer(programDefaults("newcomer"));
    EXPECT_EQ(newcomer.value(), b);
    EXPECT_EQ(ns::stringForKey(slotDict(3), SharedUDID::kIdentifierKey), b);

    // A program whose own copy differs keeps it but says so.
    ns::UserDefaults& loyalDefaults = programDefaults("loyal");
    loyalDefaults.setObject({ { SharedUDID::kIdentifierKey, a }, { SharedUDID::kSlotKey, slotName(0) } }, SharedUDID::kDefaultsKey);
    SharedUDID loyal(loyalDefaults);
    ns::Error error;
    EXPECT_EQ(loyal.valueWithError(&error), a);
    EXPECT_EQ(error.code(), 2);
    EXPECT_EQ(ns::stringForKey(error.userInfo(), "description").rfind("Found a discrepancy", 0), 0u);

    // Equally many sightings: the identifier in the lowest slot wins.
    SetUp();
    putInSlot(0, a);
    putInSlot(1, b);
    EXPECT_EQ(SharedUDID(programDefaults("tie")).value(), a);
}

TEST_F(SharedUDIDTest, OptingOutAnswersZerosUntilOptingIn)
{
    SharedUDID program(programDefaults("private"));
    const std::string identifier = program.value();
    program.setOptOut(true);
    ns::Error error;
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
    std::vector<std::string> answers(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < answers.size(); ++i)
        threads.emplace_back([&, i] { answers[i] = program.value(); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(std::set<std::string>(answers.begin(), answers.end()).size(), 1u);
    EXPECT_EQ(ui::Pasteboard::pasteboardWithName(slotName(1), false), nullptr);
}

TEST_F(SharedUDIDTest, FreshIdentifiersAreFortyHexDigits)
{
    const std::string one = SharedUDID::generateFreshSharedUDID();
    EXPECT_TRUE(std::regex_match(one, std::regex("[0-9a-f]{40}"))) << one;
    EXPECT_NE(one, SharedUDID::generateFreshSharedUDID());
}

}  // namespace
