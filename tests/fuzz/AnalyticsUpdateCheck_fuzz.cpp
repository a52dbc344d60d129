#include "analytics/CVStatsCheckUpdate.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>
#include <string_view>

// Whatever the update service answers, the kept answer is a dictionary with
// the running version, and reading the offer from it never throws.
BRENMOOR_FUZZ_TARGET(AnalyticsUpdateCheck)
{
    std::string_view body(reinterpret_cast<const char*>(data), size);
    ns::Value info = CVStatsCheckUpdate::readUpdateInfo(body);
    if (!info.is_object() || !info.contains("current_version") || !info["current_version"].is_string())
        std::abort();
    fuzzsupport::mustSerialise(info);
    if (auto offer = CVStatsCheckUpdate::offerOf(info); offer && ns::stringForKey(info, "update") != "YES")
        std::abort();
    return 0;
}
