#pragma once
// What the pushed-quote benchmarks share: a 30-row quote list as the market
// server sends it, and a sender that pushes stamped quotes for those rows
// at a fixed offered rate.

#include "tests/fakes/FakeUdpQuoteServer.h"

#include "bench/BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace quotefeed {

constexpr double kSeconds = 1.0;
constexpr int kRows = 30;

inline std::string codeOf(long i) { return "Q" + std::to_string(i % kRows); }

inline ns::Value listRows()
{
    ns::Value rows = ns::Value::array();
    for (int i = 0; i < kRows; ++i) {
        rows.push_back({ { "Code", codeOf(i) }, { "Name", "行情" + std::to_string(i) }, { "Last", "100.00" },
                         { "Open", "100.00" }, { "High", "100.00" }, { "Low", "100.00" }, { "LastClose", "99.00" },
                         { "QuoteTime", "1700000000" }, { "Decimal", "2" }, { "Draw", "1440" } });
    }
    return rows;
}

// Pushes `count` quotes at `rate` a second to `to`, round robin over the
// rows, in small bursts so that the pacing does not rest on tiny sleeps.
inline std::thread startSender(fakes::FakeUdpQuoteServer& server, ns::Data to, long rate, long count)
{
    return std::thread([&server, to = std::move(to), rate, count] {
        benchsupport::Clock::time_point start = benchsupport::Clock::now();
        for (long sent = 0; sent < count;) {
            double elapsed = std::chrono::duration<double>(benchsupport::Clock::now() - start).count();
            long due = std::min(count, static_cast<long>(elapsed * double(rate)) + 1);
            for (; sent < due; ++sent) {
                std::string price = std::to_string(100 + sent % 7) + ".25";
                server.pushTo(to, { { "Code", codeOf(sent) }, { "Last", price }, { "High", price }, { "Low", "99.00" },
                                    { "QuoteTime", "1700000001" }, { "Sent", std::to_string(benchsupport::nowNs()) } });
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
}

inline benchsupport::Clock::time_point senderEndFrom(benchsupport::Clock::time_point start)
{
    return benchsupport::endAfter(start, kSeconds);
}

}  // namespace quotefeed
