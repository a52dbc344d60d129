#pragma once
// The one request convention of the community service: a multipart POST of
// text fields in a fixed order to the service base + a "/society/..." path,
// signed with "time" and "key", answered by a JSON object whose "code" is 0
// on success. The caller lists the fields in the endpoint's order and leaves
// "time" and "key" empty; they are filled from one time pair, the key being
// the lower-case md5 of signing id + time_key + the community signing key.
//
// Base URL and signing key come from the settings "community.baseUrl" and
// "community.signingKey". Replies arrive on the main queue; the request is
// not kept by anyone but itself until it has answered.

#include "AFLib/AFUtils.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <optional>
#include <string>

class CommunityRequest {
public:
    enum class Outcome {
        Success,    // a JSON object with code 0 (number or numeric text)
        Refusal,    // a JSON object with another code
        NotObject,  // a body that is not a JSON object: neither branch
        Failure,    // no reply, or an HTTP error status
    };
    struct Reply {
        Outcome outcome { Outcome::Failure };
        ns::Value body;   // the JSON object (success and refusal)
        std::string msg;  // the service's "msg", empty when absent
    };
    using Completion = std::function<void(const Reply& reply)>;

    // Fills "time" and "key" in `fields` from `timePair` (AppSetting
    // httpUnixTime) and `signingId`.
    static AFUtils::QueryFields signedFields(AFUtils::QueryFields fields, const std::string& signingId,
                                             const ns::Value& timePair);
    // What a reply body means.
    static Reply classify(const std::optional<std::string>& body);
    // Whether a reply object says success: a code of 0 (number or numeric text).
    static bool isSuccess(const ns::Value& object);
    // Sends `fields` (signed) to `path`; `completion` runs on the main queue.
    static void post(const std::string& path, AFUtils::QueryFields fields, const std::string& signingId,
                     Completion completion);

    // A reply that never reached the service's answer (no reply, an error
    // status, a body that is no JSON object) shows the network-failure
    // alert; true when it did so.
    static bool alertIfFailed(const Reply& reply);

    // The logged-in user's id ("0" without a record) and token ("" without one).
    static std::string userId();
    static std::string userToken();
};
