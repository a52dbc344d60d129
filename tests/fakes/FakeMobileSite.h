#pragma once
// The mobile site: the update check (GET /Upgrade.aspx?ver=Pelmora_IPHONE_
// and the version of the "app.version" setting) and the economic calendar
// of a day (GET /Calendar.aspx?date=..., a JSON array of rows), the app
// wall (GET /ios/ad.xml) and the activity page (GET /actity/nolb.xml), both
// without a query.

#include "tests/fakes/FakePeer.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace fakes {

class FakeMobileSite : public FakePeer {
public:
    FakeMobileSite();
    // Stops serving first: the replies read the members.
    ~FakeMobileSite() override { stop(); }

    // The update reply: "0", or "1"/"2", a separator and the download URL.
    void setUpgradeReply(std::string reply);
    // A day's rows; other days answer an empty array.
    void setCalendar(std::string date, ns::Value rows);
    // The rows of a day made when it is asked for (a calendar that moves
    // with the clock); a day it gives none for answers as setCalendar's.
    using CalendarSource = std::function<std::optional<ns::Value>(const std::string& date)>;
    void setCalendarSource(CalendarSource source);

    // The documents as served (the tests shape them); until set, 404.
    void setAppWall(std::string xml);
    void setActivities(std::string xml);
    // An app wall of banners (640 x 200 images at imageBase + "/banner<i>.png",
    // store pages at pageBase) and an activity page with `count` activities.
    static std::string appWallXml(std::size_t count, const std::string& imageBase, const std::string& pageBase);
    static std::string activitiesXml(std::size_t count, const std::string& imageBase, const std::string& pageBase);

private:
    std::mutex m_mutex;
    std::optional<std::string> m_appWall;
    std::optional<std::string> m_activities;
    std::string m_upgradeReply { "0" };
    std::map<std::string, ns::Value> m_calendar;
    CalendarSource m_calendarSource;
};

}  // namespace fakes
