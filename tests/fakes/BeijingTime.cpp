#include "tests/fakes/BeijingTime.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"

namespace fakes {

namespace {

// A fixed offset, not a zone name: an unknown name would fall back to the
// local zone without a word.
ns::DateFormatter formatter(std::string_view pattern)
{
    ns::DateFormatter formatter(pattern);
    formatter.setTimeZoneSecondsFromGMT(BeijingTime::kSecondsEastOfUtc);
    return formatter;
}

}  // namespace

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
