#pragma once
// The devices the view kit lays out for, by a short name: their screen in
// points, their scale and whether a phone or a tablet. apply() makes one
// the main screen and the device (the "device.*" settings that ui::Screen
// and ui::Device read).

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
    // ui::Device's "device.idiom".
    std::string idiom { "phone" };
    // The hardware model code ("device.machine"); empty: the host's.
    std::string machine {};

    static const std::vector<DeviceProfile>& all();
    // The 4-inch phone at scale 2.
    static const DeviceProfile& standard();
    // None when no profile has the name.
    static const DeviceProfile* named(std::string_view name);

    void apply() const;
};

}  // namespace desktop
