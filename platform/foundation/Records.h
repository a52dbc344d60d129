#pragma once
// What the desktop stand-ins of the phone's services record for tests
// (opened URLs, shown alerts, delivered notifications, played sounds) keeps
// only the newest entries, so that an application left running all day does
// not grow with them.

#include <cstddef>
#include <utility>
#include <vector>

namespace ns {

inline constexpr std::size_t kRecordLimit = 64;

// Appends `value`, dropping the oldest record once there are kRecordLimit.
template <class T>
void appendRecord(std::vector<T>& records, T value)
{
    if (records.size() >= kRecordLimit)
        records.erase(records.begin(), records.begin() + static_cast<long>(records.size() - kRecordLimit + 1));
    records.push_back(std::move(value));
}

}  // namespace ns
