/*
 * Keeps a fixed table of screens and copies a chosen row into the shared configuration; lookups
 * hand out references and pointers into that table, so callers must not free them.
 */
#include "platform/desktop/DeviceProfile.h"

#include "platform/foundation/Configuration.h"

namespace desktop {

const std::vector<DeviceProfile>& DeviceProfile::all()
{
    // Built on the first call; rows that stop after the description take the header's defaults, a
    // phone idiom and an empty machine.
    static const std::vector<DeviceProfile> profiles {
        { "phone-568", 320, 568, 2, "4-inch phone, 320 x 568 points at scale 2" },
        { "phone-480", 320, 480, 2, "3.5-inch phone, 320 x 480 points at scale 2" },
        { "phone-480-1x", 320, 480, 1, "3.5-inch phone, 320 x 480 points at scale 1" },
        { "pad-1024", 768, 1024, 1, "tablet, 768 x 1024 points at scale 1", "pad", "iPad2,1" },
    };
    return profiles;
}

const DeviceProfile& DeviceProfile::standard()
{
    // The first row is the default, so reordering the table changes it.
    return all().front();
}

const DeviceProfile* DeviceProfile::named(std::string_view name)
{
    for (const auto& profile : all())
        if (profile.name == name)
            return &profile;
    return nullptr;
}

void DeviceProfile::apply() const
{
    auto& config = ns::Configuration::shared();
    config.set("device.screenWidth", width);
    config.set("device.screenHeight", height);
    config.set("device.scale", scale);
    config.set("device.idiom", idiom);
    if (!machine.empty())
        config.set("device.machine", machine);
}

}  // namespace desktop
