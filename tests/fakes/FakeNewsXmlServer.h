#pragma once
// The news XML server's ETF holdings: GET /union/QV/ETFAU.xml (gold) and
// /union/QV/ETFAG.xml (silver), no query, each a <root> of <item>
// {time, val, preVal, amplitude}. Texts are XML-escaped.

#include "tests/fakes/FakePeer.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace fakes {

class FakeNewsXmlServer : public FakePeer {
public:
    struct Holding {
        std::string time, val, preVal, amplitude;
    };
    static constexpr const char* kGoldPath = "/union/QV/ETFAU.xml";
    static constexpr const char* kSilverPath = "/union/QV/ETFAG.xml";

    FakeNewsXmlServer();
    // Stops serving first: the replies read the members.
    ~FakeNewsXmlServer() override { stop(); }

    void setHoldings(const std::string& path, std::vector<Holding> holdings);
    // Every later reply is an empty 200 body.
    void setEmptyReplies(bool empty) { m_empty = empty; }
    // Replies wait this long before they start.
    void setDelay(double seconds) { m_delay = seconds; }
    // A few days of both metals.
    void loadDemo();

private:
    std::mutex m_mutex;
    std::map<std::string, std::vector<Holding>> m_holdings;
    std::atomic<bool> m_empty { false };
    std::atomic<double> m_delay { 0 };
};

}  // namespace fakes
