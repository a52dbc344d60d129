#pragma once
// The mobile site: the update check (GET /Upgrade.aspx?ver=Pelmora_IPHONE_
// and the version of the "app.version" setting) and the economic calendar
// of a day (GET /Calendar.aspx?date=..., a JSON array of rows).

#include "tests/fakes/FakePeer.h"

#include <map>
#include <mutex>
#include <string>

namespace fakes {

class FakeMobileSite : public FakePeer {
public:
    FakeMobileSite();

    // The update reply: "0", or "1"/"2", a separator and the download URL.
    void setUpgradeReply(std::string reply);
    // A day's rows; other days answer an empty array.
    void setCalendar(std::string date, ns::Value rows);

private:
    std::mutex m_mutex;
    std::string m_upgradeReply { "0" };
    std::map<std::string, ns::Value> m_calendar;
};

}  // namespace fakes
