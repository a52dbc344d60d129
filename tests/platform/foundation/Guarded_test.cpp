#include "platform/foundation/Guarded.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

TEST(Guarded, ReadModifyWritesFromManyThreadsLoseNothing)
{
    ns::Guarded<long> count { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&count] {
            for (int i = 0; i < 20000; ++i)
                count.with([](long& value) { ++value; });
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(count.get(), 8 * 20000);

    ns::Guarded<std::string> text { "first" };
    EXPECT_EQ(text.exchange("second"), "first");
    EXPECT_EQ(text.with([](const std::string& value) { return value.size(); }), 6u);
}
