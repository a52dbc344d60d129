#pragma once
// What screens report to the analytics client: page views (begin in
// viewWillAppear, end with the same name in viewWillDisappear) and events.

#include <string>

class AppCorvane {
public:
    static void beginLogPageView(const std::string& pageName);
    static void endLogPageView(const std::string& pageName);
    static void event(const std::string& eventId);
    // The event "M_MARKET_<code>" of a market code.
    static void marketEvent(const std::string& exCode);
};
