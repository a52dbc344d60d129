#include "push/CVPushProtocolData.h"
#include "push/CVPushSharedUDID.h"
#include "social/CVProtocolData.h"
#include "social/CVSharedUDID.h"

#include "AFLib/libs/encoding/SharedUDID.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Pasteboard.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <thread>

namespace {

std::string slotName(int n) { return SharedUDID::kSlotPrefix + std::to_string(n); }

// Another program of the user, with defaults of its own, in a process of its
// own; answers its identifier.
std::string otherProgramsIdentifier()
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        ns::UserDefaults defaults(ns::AppHome::preferencesDirectory() / "other.plist");
        const std::string identifier = SharedUDID(defaults).value();
        const ssize_t ignored = write(fds[1], identifier.data(), identifier.size());
        (void)ignored;
        _exit(0);
    }
    close(fds[1]);
    std::string identifier;
    char buffer[64];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        identifier.append(buffer, std::size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return identifier;
}

TEST(CVPushSharedUDID, OneValueAcrossProgramsAndClients)
{
    // Slots that other programs filled with things that are no identifier
    // dictionary are passed over.
    ui::Pasteboard::pasteboardWithName(slotName(0), true)->setData(ns::Data { 'j', 'u', 'n', 'k' }, SharedUDID::kPasteboardType);
    ui::Pasteboard::pasteboardWithName(slotName(1), true)
        ->setData(*ns::KeyedArchiver::archivedData(ns::Value::array({ "x" })), SharedUDID::kPasteboardType);
    ui::Pasteboard::pasteboardWithName(slotName(2), true)
        ->setData(*ns::KeyedArchiver::archivedData(ns::Value { { "SharedUDID", 12 } }), SharedUDID::kPasteboardType);

    const std::string other = otherProgramsIdentifier();
    ASSERT_TRUE(std::regex_match(other, std::regex("[0-9a-f]{40}"))) << other;

    ns::Error error;
    EXPECT_EQ(CVPushSharedUDID::valueWithError(&error), other);
    EXPECT_EQ(error.code(), 0);
    EXPECT_EQ(error.domain(), "org.SharedUDID");
    EXPECT_EQ(CVSharedUDID::value(), other);
    EXPECT_EQ(CVPushProtocolData::sharedUDIDString(), other);
    EXPECT_EQ(CVProtocolData::sharedUDIDString(), other);
    CVPushSharedUDID::valueWithError(&error);
    EXPECT_EQ(ns::stringForKey(error.userInfo(), "description"), "SharedUDID in cache from first call");

    // Opting out through the push client answers zeros there; the sharing
    // client keeps the value of its first call.
    CVPushSharedUDID::setOptOut(true);
    EXPECT_EQ(CVPushSharedUDID::valueWithError(&error), std::string(40, '0'));
    EXPECT_EQ(error.code(), 1);
    EXPECT_EQ(CVSharedUDID::value(), other);
    CVPushSharedUDID::setOptOut(false);
    EXPECT_EQ(CVPushSharedUDID::value(), other);

    // A stored value that the slots contradict is kept and reported.
    const std::string b(40, 'b');
    for (int n = 10; n < 13; ++n) {
        ns::Value dict = { { "SharedUDID", b } };
        ui::Pasteboard::pasteboardWithName(slotName(n), true)->setData(*ns::KeyedArchiver::archivedData(dict), SharedUDID::kPasteboardType);
    }
    CVPushSharedUDID::setOptOut(false);  // forgets the kept value
    EXPECT_EQ(CVPushSharedUDID::valueWithError(&error), other);
    EXPECT_EQ(error.code(), 2);

    // Once the main thread has asked, any thread gets the kept value.
    std::string pushFromWorker, sharingFromWorker;
    std::thread([&] {
        pushFromWorker = CVPushSharedUDID::value();
        sharingFromWorker = CVSharedUDID::value();
    }).join();
    EXPECT_EQ(pushFromWorker, other);
    EXPECT_EQ(sharingFromWorker, other);
}

// The first ask reads the pasteboard slots, which belong to the main thread.
TEST(SharedUDIDDeathTest, TheFirstAskOffTheMainThreadAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (auto ask : { +[] { CVPushSharedUDID::value(); }, +[] { CVSharedUDID::value(); } })
        EXPECT_DEATH(std::thread(ask).join(), "identifier.* called off the main thread");
}

}  // namespace
