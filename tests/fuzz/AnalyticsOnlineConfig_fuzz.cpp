#include "analytics/CVStatsOnlineConfig.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>
#include <string_view>

// Whatever the analytics server answers, reading it never throws and keeps
// only fields of their own kind: an interval in its range, parameters that
// are a dictionary, an advertising URL that is text.
BRENMOOR_FUZZ_TARGET(AnalyticsOnlineConfig)
{
    std::string_view body(reinterpret_cast<const char*>(data), size);
    CVStatsOnlineConfig::Answer answer = CVStatsOnlineConfig::readAnswer(body);
    if (answer.reportInterval && (*answer.reportInterval < 10 || *answer.reportInterval > 86400))
        std::abort();
    if (answer.onlineParams && !answer.onlineParams->is_object())
        std::abort();
    if (answer.adRequest && !(answer.adRequest->is_number() || answer.adRequest->is_string() || answer.adRequest->is_boolean()))
        std::abort();
    if (answer.lastConfigTime)
        fuzzsupport::mustSerialise(*answer.lastConfigTime);
    if (answer.onlineParams)
        fuzzsupport::mustSerialise(*answer.onlineParams);
    (void)CVStatsOnlineConfig::readAdURL(body);
    return 0;
}
