/*
 * Tests the logger through its two outlets: a LogCapture, which collects lines while it is in
 * scope, and stderr, which gets them with a time, name, process and thread prefix when nothing
 * diverts them. Captures stack, so a line reaches the outer ones as well as the innermost. Stderr
 * is read back through gtest's own capture, which has to be started before the logging and ended
 * before the text is checked.
 */
#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

TEST(Log, CaptureTakesLinesWhileAlive)
{
    ns::LogCapture capture;
    ns::log(" --------- udp kLine 重新绘制 --------- ");
    // The %@ takes a plain C string here, and the quotes around it come from the format, not from
    // the logger.
    ns::logf("DB Error: %d \"%@\"", 1, "no such table");
    EXPECT_EQ(capture.lines(), (std::vector<std::string> { " --------- udp kLine 重新绘制 --------- ",
                                                           "DB Error: 1 \"no such table\"" }));
    EXPECT_TRUE(capture.contains("no such table"));
    EXPECT_FALSE(capture.contains("absent"));
    capture.clear();
    EXPECT_TRUE(capture.lines().empty());
}

TEST(Log, NestedCapturesBothReceive)
{
    ns::LogCapture outer;
    ns::log("before");
    {
        // The inner block ends this capture before "after" is logged, while the outer one receives
        // all three lines.
        ns::LogCapture inner;
        ns::log("during");
        EXPECT_EQ(inner.lines(), std::vector<std::string> { "during" });
    }
    ns::log("after");
    EXPECT_EQ(outer.lines(), (std::vector<std::string> { "before", "during", "after" }));
}

TEST(Log, ThreadsLogWholeLines)
{
    ns::LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 250; ++i)
                ns::logf("thread %d line %d", t, i);
        });
    // Joining first means no thread is still logging when the lines are read, so the count must be
    // exactly 4 * 250 = 1000.
    for (auto& th : threads)
        th.join();
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1000u);
    // rfind with position 0 matches only at the start, so this is a prefix test: a line beginning
    // with the middle of another fails it.
    for (const auto& l : lines)
        EXPECT_EQ(l.rfind("thread ", 0), 0u) << l;
}

TEST(Log, WritesToStderrWithoutCapture)
{
    testing::internal::CaptureStderr();
    ns::log("plain line");
    // The length is tested first so that indexes 4 (the dash after the year) and 19 (the dot
    // before the milliseconds) are in range.
    const std::string err = testing::internal::GetCapturedStderr();
    // "YYYY-MM-DD HH:MM:SS.mmm name[pid:tid] plain line\n"
    EXPECT_EQ(err.size() > 24 && err[4] == '-' && err[19] == '.', true) << err;
    EXPECT_NE(err.find("] plain line\n"), std::string::npos) << err;
}

TEST(Log, APassingCaptureLeavesStderrItsLines)
{
    testing::internal::CaptureStderr();
    {
        ns::LogCapture watch(ns::LogCapture::Mode::PassOn);
        ns::log("seen twice");
        EXPECT_EQ(watch.lines(), std::vector<std::string> { "seen twice" });
        // A diverting capture beside it still takes the lines from stderr.
        ns::LogCapture test;
        ns::log("captured only");
        EXPECT_EQ(watch.lines(), (std::vector<std::string> { "seen twice", "captured only" }));
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("] seen twice\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("captured only"), std::string::npos) << err;
}

TEST(Log, ControlCharactersCannotForgeLinesOrDriveTheTerminal)
{
    // Each pair is the raw text and its expected written form. The NUL case gives its length, 3 +
    // 1 + 4 = 8, because construction from a plain C string would stop at the NUL. U+0085 is a
    // control character and is escaped, while the neighbouring U+00A0 and the tab are kept.
    const std::pair<std::string, std::string> cases[] = {
        { "update: ok\n2024-05-01 09:30:00.123 brenmoor[1:1] login ok", "update: ok\\n2024-05-01 09:30:00.123 brenmoor[1:1] login ok" },
        { "msg\r\nforged", "msg\\r\\nforged" },
        { "\x1b[2J\x1b[31mred\x7f", "\\x1b[2J\\x1b[31mred\\x7f" },
        { std::string("nul\0byte", 8), "nul\\x00byte" },
        { "next\xc2\x85line \xc2\xa0kept", "next\\u0085line \xc2\xa0kept" },
        { "tab\tand 中文 stay", "tab\tand 中文 stay" },
    };
    for (const auto& [raw, written] : cases) {
        ns::LogCapture capture;
        ns::log(raw);
        EXPECT_EQ(capture.lines(), std::vector<std::string> { written });
    }
    // The loop saw only captured lines; this checks that stderr gets the same escaping, leaving
    // just the newline that ends the line.
    testing::internal::CaptureStderr();
    ns::log("one\ntwo");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("] one\\ntwo\n"), std::string::npos) << err;
}
