#pragma once
// The simulator's news in Chinese, written from its own market: headlines
// and bodies about the instruments' moves since the last close, dated
// today in Beijing time, for the news columns, the live flash and its
// history, and the names of the calendar's releases.

#include "platform/foundation/Value.h"

#include <memory>
#include <string>

namespace fakes {
class FakeMarketSimulation;
}

class SimulatorStories {
public:
    explicit SimulatorStories(std::shared_ptr<fakes::FakeMarketSimulation> market);

    struct Story {
        std::string title;
        std::string body;  // paragraphs of HTML
    };
    // The n-th story (any n) about a moving instrument.
    Story story(int n) const;
    // A news column's items, the newest first, minutes apart up to now.
    ns::Value newsItems(const std::string& column, int count) const;
    // "YYYY-MM-DD HH:MM" of now minus the minutes, in Beijing time.
    static std::string timeAgo(int minutes);
    // The article page of a story, with an image of the given address.
    static std::string articlePage(const Story& story, const std::string& time, const std::string& imageUrl);
    // A calendar release's name for a country.
    static std::string releaseName(int index);

private:
    std::shared_ptr<fakes::FakeMarketSimulation> m_market;
};
