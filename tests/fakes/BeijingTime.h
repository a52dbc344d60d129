#pragma once
// Beijing wall-clock time, which every server of the platform keeps: UTC+8
// all year round (China has no daylight saving), whatever zone the machine
// or TZ names. The fakes write, read and compare their dates and times
// here, never in the process's local zone: a client elsewhere still gets
// the platform's dates.

#include <optional>
#include <string>
#include <string_view>

namespace ns {
class DateFormatter;
}

namespace fakes {

class BeijingTime {
public:
    static constexpr int kSecondsEastOfUtc = 8 * 3600;

    // The instant in an ICU pattern ("yyyy-MM-dd HH:mm:ss").
    static std::string format(double secondsSince1970, std::string_view pattern);
    // Now on the installed clock (a virtual one under tests).
    static std::string now(std::string_view pattern);
    // The instant a Beijing time names in the pattern, read strictly.
    static std::optional<double> parse(std::string_view text, std::string_view pattern);
    // The formatter these use for the pattern: the calling thread's own
    // (a formatter is used by one thread at a time), kept for its next use.
    static const ns::DateFormatter& formatter(std::string_view pattern);
};

}  // namespace fakes
