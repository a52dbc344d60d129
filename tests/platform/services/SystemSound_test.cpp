/*
 * Checks that played sound ids are recorded in order with repeats kept; the record is shared, so
 * it is cleared before and after.
 */
#include "platform/services/SystemSound.h"

#include <gtest/gtest.h>

TEST(SystemSoundTest, PlayedIdsAreRecordedInOrder)
{
    svc::SystemSound::clearPlayed();
    svc::SystemSound::play(1007);
    svc::SystemSound::play(1016);
    svc::SystemSound::play(1007);
    EXPECT_EQ(svc::SystemSound::played(), (std::vector<unsigned> { 1007, 1016, 1007 }));
    svc::SystemSound::clearPlayed();
    EXPECT_TRUE(svc::SystemSound::played().empty());
}
