#pragma once
// Generated, moving market data for the 28 exchanges of the market server:
// a few instruments each, every one on its own price path (FakePricePath)
// that feeds its quote row, pushed quotes, time-share and K-lines alike, in
// its market's session and time zone. Rows carry the session's "Start",
// "Middle" and "End" and the day's points as "Draw". tick() moves every open
// market's prices; push() hands the moved quotes to the push server's
// subscribers. Time is ns::Clock's. Thread-safe: the market server reads it
// from its own threads.

#include "tests/fakes/FakeMarketDataServer.h"
#include "tests/fakes/FakePricePath.h"

#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace fakes {

class FakeUdpQuoteServer;

class FakeMarketSimulation : public FakeMarketDataServer::Content {
public:
    // Round the clock, every market trades all day (a steady push rate for
    // load runs); otherwise each keeps its exchange's hours.
    explicit FakeMarketSimulation(unsigned seed = 1, bool roundTheClock = false);

    // The exchange codes served, in the quotes tab's order.
    static const std::vector<std::string>& excodes();

    ns::Value quotes(const std::string& excode) override;
    // The quote row of an exchange's n-th instrument (n taken modulo their
    // number), null when it has none: one row costs far less than them all.
    ns::Value quote(const std::string& excode, std::size_t n);
    ns::Value timeShare(const std::string& excode, const std::string& code) override;
    ns::Value kline(const std::string& excode, const std::string& code, const std::string& type) override;

    // Moves every open market's prices one step; the pushed quotes of those
    // instruments
    // ("Code", "Last", "High", "Low", "QuoteTime", "Open", "Volume").
    std::vector<ns::Value> tick();
    // Sends each subscriber the quotes it asked for: those of an exchange
    // code, or of instrument codes joined by "|". Answers the datagrams sent.
    std::size_t push(FakeUdpQuoteServer& server, const std::vector<ns::Value>& quotes);

private:
    struct Instrument {
        std::string excode, code, name;
        int decimals;
        FakePricePath path;
    };

    Instrument* find(const std::string& excode, const std::string& code);
    std::string fixed(const Instrument& instrument, double value) const;
    ns::Value row(const Instrument& instrument) const;
    ns::Value pushed(const Instrument& instrument) const;

    std::mutex m_mutex;
    std::vector<Instrument> m_instruments;
};

}  // namespace fakes
