#pragma once
// Sets the process's time zone (TZ) for the life of the object and puts back
// the one before, so a test pinned to a zone leaves the next test the zone it
// found.

#include <optional>
#include <string>

namespace testsupport {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

    // Another zone, still put back to the first one's predecessor at the end.
    void set(const char* zone);

private:
    std::optional<std::string> m_previous;
};

}  // namespace testsupport
