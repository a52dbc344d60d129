#include "analytics/CVStatsThrift.h"

#include "analytics/CVANUtil.h"
#include "analytics/CVTImprint.h"
#include "analytics/CVTImprintValue.h"
#include "platform/foundation/Text.h"

#include <algorithm>
#include <vector>

namespace {

std::string textOrNull(const std::optional<std::string>& text) { return text.value_or("(null)"); }

}  // namespace

std::string CVStatsThrift::generateImprintChecksum(const CVTImprint& imprint)
{
    std::vector<std::string> keys;
    if (imprint.property()) {
        for (const auto& [key, value] : *imprint.property())
            keys.push_back(key);
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const std::string& a, const std::string& b) { return ns::compareIgnoringCase(a, b) < 0; });
    std::string text;
    for (const auto& key : keys) {
        const auto& value = imprint.property()->at(key);
        text += key;
        if (value) {
            text += textOrNull(value->value());
            text += std::to_string(value->ts());
            text += textOrNull(value->guid());
        }
    }
    text += std::to_string(imprint.version());
    return ns::asciiLowercase(CVANUtil::md5(text));
}

bool CVStatsThrift::validateImprintChecksum(const std::shared_ptr<CVTImprint>& imprint)
{
    if (!imprint || !imprint->property())
        return false;
    return imprint->checksum() && generateImprintChecksum(*imprint) == *imprint->checksum();
}
