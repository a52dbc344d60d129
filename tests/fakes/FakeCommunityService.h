#pragma once
// The community service's user endpoints under /society/user/: multipart
// POSTs whose parts carry only a name (no file name, no content type), in
// exactly the endpoint's order, signed with "key" = lower-case md5 of the
// signing id + the last six digits of "time" + the signing key. The id is
// the mobile number for the SMS and recovery calls and the token for the
// logged-in calls. A body out of order, with other fields or not multipart
// is refused with 400; a bad signature or an unknown user with a JSON
// refusal {"code": n, "msg": ...}. Users are the product site's accounts.
//
// The feedback form: POST /society/feedback/feedback.php, an
// application/x-www-form-urlencoded body whose fields come sorted by name:
// content, deviceinfo, devicetype ("0"), key, time, user_id, each once.
// "key" must be md5(time from its fifth character + the signing key) in
// lower-case hex, and "deviceinfo" a JSON object without the device's name.
// Anything else is refused with 400. The reply is JSON {"code", "msg"}, by
// default an acceptance.

#include "platform/foundation/Value.h"
#include "tests/fakes/FakePeer.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace fakes {

class FakeProductSite;

class FakeCommunityService : public FakePeer {
public:
    // The code every SMS of the service carries.
    static constexpr const char* kSmsCode = "2468";

    FakeCommunityService(FakeProductSite& accounts, std::string signingKey);
    // Stops serving first: the replies read the members.
    ~FakeCommunityService() override { stop(); }

    // Whose id "key" signs: the mobile number, the token, or nothing (the
    // time key and the signing key alone).
    enum class SignedBy { Mobile, Token, None };
    using PageAction = std::function<ns::Value(const ns::Value& fields)>;
    // Another area's endpoint under the same convention (`path` in full):
    // checked as the user pages are, then answered by `action`.
    void addPage(std::string path, std::vector<std::string_view> order, SignedBy signedBy, PageAction action);

    // The fields of a multipart request in order; nullopt for a request that
    // is not one (or has a part with a file name or a content type).
    static std::optional<Fields> multipartFields(const Request& request);
    // The fields of the last accepted post to a path ("modify_name"...).
    std::optional<Fields> lastFields(const std::string& page);

    // The reply to the next valid feedback posts.
    void setFeedbackReply(int code, std::string message);
    // The fields of the last valid feedback post.
    std::optional<ns::Value> lastFeedback();

private:
    using Action = ns::Value (FakeCommunityService::*)(const ns::Value& fields);

    void page(const char* name, std::vector<std::string_view> order, SignedBy signedBy, Action action);
    ns::Value verify(const ns::Value& fields);
    ns::Value recover(const ns::Value& fields);
    ns::Value modifyName(const ns::Value& fields);
    ns::Value modifyPassword(const ns::Value& fields);

    FakeProductSite& m_accounts;
    std::string m_signingKey;
    std::mutex m_mutex;
    std::map<std::string, Fields> m_lastFields;
    int m_feedbackCode { 0 };
    std::string m_feedbackMessage { "感谢您的反馈" };
    std::optional<ns::Value> m_lastFeedback;
};

}  // namespace fakes
