// Pushed quotes through the live quote feed into a 30-row quote list that 30
// row observers watch, as on the quotes tab, at a fixed offered rate. The
// push server stamps each quote with its send time; the last observer to
// hear a quote takes the latency. Beside it, in the same run and from the
// same sender, a minimal loop on a plain socket decodes the same datagrams
// with the app's own typed quote parser and merges them into 30 typed rows. The counters give the received rate and the
// p50/p99 latency from send to the last observer (or to the merge). Time
// and CPU count from the first quote sent to the last one heard, on both
// sides: setting up the servers and loading the list are no part of it.
#include "AFLib/AFMarketNetData.h"
#include "AFLib/AFQuoteList.h"
#include "AFLib/AFQuoteParser.h"
#include "AFLib/AFUdpManager.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "tests/fakes/FakeMarketDataServer.h"
#include "tests/fakes/FakeUdpQuoteServer.h"

#include "bench/BenchSupport.h"
#include "bench/QuoteFeedSupport.h"

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using benchsupport::Arrivals;
using benchsupport::Clock;
using benchsupport::nowNs;
using quotefeed::codeOf;
using quotefeed::kRows;
using quotefeed::kSeconds;
using quotefeed::listRows;
using quotefeed::senderEndFrom;
using quotefeed::startSender;

class ListScreen : public AFMarketListDataDelegate {
public:
    void marketListDataLoadEnd() override { loaded = true; }
    bool loaded { false };
};

void BM_QuoteFeed(benchmark::State& state)
{
    const long rate = state.range(0);
    const long count = static_cast<long>(double(rate) * kSeconds);
    ns::RunLoop& loop = ns::RunLoop::main();
    for (auto _ : state) {
        state.PauseTiming();  // the servers, the list load and the subscription are no part of the feed
        fakes::FakeUdpQuoteServer push(0);
        fakes::FakeMarketDataServer market;
        market.setReply(fakes::FakeMarketDataServer::Page::List, [] {
            fakes::FakeMarketDataServer::Reply reply;
            reply.body = listRows().dump();
            return reply;
        }());
        ns::Configuration& settings = ns::Configuration::shared();
        settings.set("market.pushHost", "127.0.0.1");
        settings.set("net.connectTo", ns::Value::array({ push.connectTo("127.0.0.1") }));
        settings.set("market.baseUrl", market.url(""));

        auto screen = std::make_shared<ListScreen>();
        AFMarketNetData::manager()->setListDataDelegate(screen);
        AFMarketNetData::manager()->listDataLoadWithExcode("BENCH");
        if (!loop.runUntil([&] { return screen->loaded; }, 10) || !AFMarketNetData::manager()->listData().is_array()) {
            state.SkipWithError("the quote list did not load");
            return;
        }

        // The list's rows, each keeping its own quote as a list cell does.
        Arrivals arrivals;
        arrivals.latencies.reserve(std::size_t(count));
        std::vector<std::string> shown(kRows);
        std::vector<ns::ObserverToken> rows;
        for (int i = 0; i < kRows; ++i) {
            rows.push_back(ns::NotificationCenter::defaultCenter().addObserver(
                AFUdpManager::kNotifList, nullptr, [&, i, code = codeOf(i)](const ns::Notification& n) {
                    for (const AFQuote& quote : AFUdpManager::quotesOf(n)) {
                        if (quote.code() == code)
                            shown[std::size_t(i)] = quote.text(AFQuote::Last);
                        if (i == kRows - 1)
                            arrivals.add(ns::longLongValue(*quote.other("Sent")));
                    }
                }));
        }
        std::shared_ptr<AFUdpManager> feed = AFUdpManager::udpManager();
        feed->initUdpAndStart(AFUdpManager::kModeList, "BENCH");
        if (!loop.runUntil([&] { return push.subscribers().size() == 1; }, 10)) {
            state.SkipWithError("the feed did not subscribe");
            return;
        }

        state.ResumeTiming();
        Clock::time_point start = Clock::now();
        std::thread sender = startSender(push, push.subscribers().front().address, rate, count);
        loop.runUntil([&] { return arrivals.done(count, senderEndFrom(start)); }, kSeconds + 5);
        sender.join();
        state.PauseTiming();

        for (ns::ObserverToken token : rows)
            ns::NotificationCenter::defaultCenter().removeObserver(token);
        feed->udpEnd();
        AFUdpManager::resetUdpManager();
        AFMarketNetData::resetManager();
        while (loop.runOnce(0)) {
        }
        benchsupport::report(state, arrivals, count, start);
        state.ResumeTiming();
    }
}

void BM_DecodeAndMerge(benchmark::State& state)
{
    const long rate = state.range(0);
    const long count = static_cast<long>(double(rate) * kSeconds);
    for (auto _ : state) {
        state.PauseTiming();
        fakes::FakeUdpQuoteServer push(0);
        int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        int poller = epoll_create1(0);
        epoll_event watch {};
        watch.events = EPOLLIN;
        epoll_ctl(poller, EPOLL_CTL_ADD, fd, &watch);

        // The rows as the app keeps them, typed, and each datagram read
        // with the app's own quote parser.
        AFQuoteList rows;
        rows.assign(*AFQuoteParser::parseQuoteList(listRows().dump()));
        Arrivals arrivals;
        arrivals.latencies.reserve(std::size_t(count));
        state.ResumeTiming();
        Clock::time_point start = Clock::now();
        auto* bytes = reinterpret_cast<const std::uint8_t*>(&address);
        std::thread sender = startSender(push, ns::Data(bytes, bytes + sizeof address), rate, count);
        char buffer[9216];
        while (!arrivals.done(count, senderEndFrom(start))) {
            epoll_event ready;
            if (epoll_wait(poller, &ready, 1, 10) <= 0)
                continue;
            ssize_t got;
            while ((got = ::recvfrom(fd, buffer, sizeof buffer, 0, nullptr, nullptr)) >= 0) {
                std::optional<AFQuote> quote = AFQuoteParser::parseQuote(std::string_view(buffer, std::size_t(got)));
                if (!quote)
                    continue;
                rows.mergePushed(*quote);
                const std::string* sent = quote->other("Sent");
                arrivals.add(sent ? ns::longLongValue(std::string_view(*sent)) : 0);
            }
        }
        sender.join();
        state.PauseTiming();
        ::close(poller);
        ::close(fd);
        benchsupport::report(state, arrivals, count, start);
        state.ResumeTiming();
    }
}

// Offered quotes a second.
BENCHMARK(BM_QuoteFeed)->Arg(1000)->Arg(10000)->Arg(30000)->Arg(100000)->Iterations(1)->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndMerge)->Arg(1000)->Arg(10000)->Arg(30000)->Arg(100000)->Iterations(1)->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
