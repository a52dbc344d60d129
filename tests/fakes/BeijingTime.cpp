#include "tests/fakes/BeijingTime.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"

#include <map>
#include <string>

namespace fakes {

// A fixed offset, not a zone name: an unknown name would fall back to the
// local zone without a word. Kept per thread and pattern: a formatter costs
// far more to build than to use, and the fakes write a time into nearly
// every row they serve (the simulator thousands at its start).
const ns::DateFormatter& BeijingTime::formatter(std::string_view pattern)
{
    thread_local std::map<std::string, ns::DateFormatter, std::less<>> byPattern;
    auto found = byPattern.find(pattern);
    if (found == byPattern.end()) {
        ns::DateFormatter made(pattern);
        made.setTimeZoneSecondsFromGMT(BeijingTime::kSecondsEastOfUtc);
        found = byPattern.emplace(std::string(pattern), std::move(made)).first;
    }
    return found->second;
}

std::string BeijingTime::format(double secondsSince1970, std::string_view pattern)
{
    return formatter(pattern).stringFromDate(ns::Date(secondsSince1970));
}

std::string BeijingTime::now(std::string_view pattern) { return format(ns::Clock::current().now(), pattern); }

std::optional<double> BeijingTime::parse(std::string_view text, std::string_view pattern)
{
    std::optional<ns::Date> date = formatter(pattern).dateFromString(text);
    return date ? std::optional(date->timeIntervalSince1970()) : std::nullopt;
}

}  // namespace fakes
