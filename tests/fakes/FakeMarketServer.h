#pragma once
// The market data server's clock: GET /unixtime.php answers its epoch
// seconds as plain text.

#include "tests/fakes/FakePeer.h"

#include <mutex>
#include <optional>
#include <string>

namespace fakes {

class FakeMarketServer : public FakePeer {
public:
    FakeMarketServer();
    // Stops serving first: the replies read the members.
    ~FakeMarketServer() override { stop(); }

    // The text /unixtime.php answers; nullopt answers the clock's seconds.
    void setUnixTime(std::optional<std::string> text);

private:
    std::mutex m_mutex;
    std::optional<std::string> m_unixTime;
};

}  // namespace fakes
