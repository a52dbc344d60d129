#include "tests/fakes/FakeCommunityService.h"

#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/Text.h"

#include <algorithm>

namespace fakes {

FakeCommunityService::FakeCommunityService(std::string signingKey)
    : m_signingKey(std::move(signingKey))
{
    serve("POST", "/society/feedback/feedback.php", [this](const Request& request) {
        auto type = request.header("Content-Type");
        if (!type || !ns::hasPrefix(*type, "application/x-www-form-urlencoded"))
            return text("form body expected", 400);
        auto decoded = decodeFields(request.body);
        if (!decoded || !std::is_sorted(decoded->begin(), decoded->end(),
                                        [](const auto& a, const auto& b) { return a.first < b.first; }))
            return text("fields out of order", 400);
        auto fields = exactly(decoded, { "content", "deviceinfo", "devicetype", "key", "time", "user_id" });
        if (!fields)
            return text("bad form", 400);
        std::string time = (*fields)["time"];
        if ((*fields)["devicetype"] != "0" || time.size() <= 4
            || (*fields)["key"] != signature({ std::string_view(time).substr(4), m_signingKey }))
            return text("bad signature", 400);
        auto device = ns::JsonSerialization::JSONObjectWithData((*fields)["deviceinfo"].get<std::string>());
        if (!device || !device->is_object() || device->contains("name"))
            return text("bad device info", 400);
        std::lock_guard lock(m_mutex);
        m_lastFeedback = *fields;
        return json({ { "code", m_code }, { "msg", m_message } });
    });
}

void FakeCommunityService::setFeedbackReply(int code, std::string message)
{
    std::lock_guard lock(m_mutex);
    m_code = code;
    m_message = std::move(message);
}

std::optional<ns::Value> FakeCommunityService::lastFeedback()
{
    std::lock_guard lock(m_mutex);
    return m_lastFeedback;
}

}  // namespace fakes
