#include "AFLib/libs/sockets/AsyncSocketPreBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

void put(AsyncSocketPreBuffer& buffer, const std::string& bytes)
{
    buffer.ensureCapacityForWrite(bytes.size());
    std::memcpy(buffer.writeBuffer(), bytes.data(), bytes.size());
    buffer.didWrite(bytes.size());
}

std::string unread(const AsyncSocketPreBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.readBuffer()), buffer.availableBytes());
}

}  // namespace

TEST(AsyncSocketPreBuffer, ReusesConsumedSpaceBeforeGrowingAndKeepsUnreadBytes)
{
    AsyncSocketPreBuffer buffer(8);
    put(buffer, "abcdefgh");
    buffer.didRead(6);
    EXPECT_EQ(unread(buffer), "gh");

    // The tail is full but the front is free: the unread bytes move back.
    put(buffer, "123456");
    EXPECT_EQ(buffer.capacity(), 8u);
    EXPECT_EQ(unread(buffer), "gh123456");

    // No free space at all: it grows by the shortfall.
    put(buffer, "XYZ");
    EXPECT_EQ(buffer.capacity(), 11u);
    EXPECT_EQ(unread(buffer), "gh123456XYZ");

    buffer.didRead(100);
    EXPECT_EQ(buffer.availableBytes(), 0u);
    EXPECT_EQ(buffer.availableSpace(), 11u);
}
