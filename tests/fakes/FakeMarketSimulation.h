#pragma once
// Generated, moving market data for the 28 exchanges of the market server:
// a few instruments each, prices on a random walk rounded to the
// instrument's decimals, the time-share series of the current session and
// K-line bars of every period, all ending at the current price. tick()
// moves every price one step; push() hands the moved quotes to the push
// server's subscribers. Time is ns::Clock's. Thread-safe: the market server
// reads it from its own threads.

#include "tests/fakes/FakeMarketDataServer.h"

#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace fakes {

class FakeUdpQuoteServer;

class FakeMarketSimulation : public FakeMarketDataServer::Content {
public:
    explicit FakeMarketSimulation(unsigned seed = 1);

    // The exchange codes served, in the quotes tab's order.
    static const std::vector<std::string>& excodes();

    ns::Value quotes(const std::string& excode) override;
    ns::Value timeShare(const std::string& excode, const std::string& code) override;
    ns::Value kline(const std::string& excode, const std::string& code, const std::string& type) override;

    // Moves every price one step; the pushed quotes of every instrument
    // ("Code", "Last", "High", "Low", "QuoteTime", "Open", "Volume").
    std::vector<ns::Value> tick();
    // Sends each subscriber the quotes it asked for: those of an exchange
    // code, or of instrument codes joined by "|". Answers the datagrams sent.
    std::size_t push(FakeUdpQuoteServer& server, const std::vector<ns::Value>& quotes);

private:
    struct Point {
        double close, high, low, volume;
    };
    struct Bar {
        long long time;
        double open, high, low, close, volume;
    };
    struct Instrument {
        std::string excode, code, name;
        int decimals;
        int draw;  // time-share points per session
        double price, open, high, low, lastClose, volume;
        std::vector<Point> timeShare;  // made on first request
        long long timeShareStart { 0 };
        std::map<std::string, std::vector<Bar>> bars;  // by period, made on first request
    };

    Instrument* find(const std::string& excode, const std::string& code);
    std::string fixed(const Instrument& instrument, double value) const;
    ns::Value row(const Instrument& instrument) const;
    ns::Value pushed(const Instrument& instrument) const;
    double step(double price, double scale);
    void updateTimeShare(Instrument& instrument, long long now);
    std::vector<Bar>& barsOf(Instrument& instrument, const std::string& type, long long period, long long now);

    std::mutex m_mutex;
    std::mt19937 m_random;
    std::vector<Instrument> m_instruments;
};

}  // namespace fakes
