#pragma once
// The community service's feedback form: POST /society/feedback/feedback.php,
// an application/x-www-form-urlencoded body whose fields come sorted by
// name: content, deviceinfo, devicetype ("0"), key, time, user_id, each
// once. "key" must be md5(time from its fifth character + the signing key)
// in lower-case hex, and "deviceinfo" a JSON object without the device's
// name. Anything else is refused with 400. The reply is JSON {"code", "msg"},
// by default an acceptance.
#include "tests/fakes/FakePeer.h"

#include <mutex>
#include <optional>
#include <string>

namespace fakes {

class FakeCommunityService : public FakePeer {
public:
    explicit FakeCommunityService(std::string signingKey);

    // The reply to the next valid feedback posts.
    void setFeedbackReply(int code, std::string message);
    // The fields of the last accepted-as-valid feedback post.
    std::optional<ns::Value> lastFeedback();

private:
    std::string m_signingKey;
    std::mutex m_mutex;
    int m_code { 0 };
    std::string m_message { "感谢您的反馈" };
    std::optional<ns::Value> m_lastFeedback;
};

}  // namespace fakes
