#pragma once
// The community requests of one of the game's screens: an answer reaches
// the screen only while it lives (a dismissed screen may go before its
// answers), and the requests still unanswered are counted, for tests.

#include "community/CommunityRequest.h"

#include <functional>
#include <memory>
#include <string>

class M2001Requests {
public:
    template <typename Screen>
    void post(const std::shared_ptr<Screen>& screen, const std::string& path, AFUtils::QueryFields fields,
        const std::string& token, std::function<void(Screen&, const CommunityRequest::Reply&)> done)
    {
        ++*m_inFlight;
        CommunityRequest::post(path, std::move(fields), token,
            [weak = std::weak_ptr<Screen>(screen), inFlight = m_inFlight, done = std::move(done)](
                const CommunityRequest::Reply& reply) {
                --*inFlight;
                if (auto self = weak.lock())
                    done(*self, reply);
            });
    }
    int inFlight() const { return *m_inFlight; }

private:
    std::shared_ptr<int> m_inFlight = std::make_shared<int>(0);
};
