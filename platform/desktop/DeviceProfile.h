#pragma once
// The phones the view kit lays out for, by a short name: their screen in
// points and their scale. apply() makes one the main screen (the
// "device.*" settings that ui::Screen reads).

#include <string>
#include <string_view>
#include <vector>

namespace desktop {

struct DeviceProfile {
    std::string name;
    double width { 320 };
    double height { 568 };
    double scale { 2 };
    std::string description;

    static const std::vector<DeviceProfile>& all();
    // The 4-inch phone at scale 2.
    static const DeviceProfile& standard();
    // None when no profile has the name.
    static const DeviceProfile* named(std::string_view name);

    void apply() const;
};

}  // namespace desktop
