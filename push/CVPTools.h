#pragma once
// The push service's protocol pieces: the request builder, the reading of
// replies, the tag strings, the token's hexadecimal form and the error values
// of the push client's error domain:
//   0 no reply and no transport error, 1 a reply that is not understood,
//   2 the service answered "errors" (or refused tags), 3 no usable tag or
//   alias name (a tag holding "," included), 4 no device token yet, 5 tag
//   operations switched off by the service.

#include "platform/foundation/Error.h"
#include "platform/net/URLRequest.h"
#include "social/platforms/CVJsonBase.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CVPTools {
public:
    static constexpr const char* kErrorDomain = "CVPushErrorDomain";
    static constexpr std::size_t kMaxTags = 64;
    static constexpr std::size_t kMaxTagLength = 50;

    // Always empty: the client sends no advertising identifier.
    static std::string deviceIDAdverString();
    // Every byte as two lower-case hexadecimal digits; nullopt for no bytes.
    static std::optional<std::string> tokenStringWithData(const ns::Data& token);
    static std::string sdkVersionString();  // "1.2.2(7d89f60.idfa)"

    // At most 50 bytes of UTF-8 without splitting a character, then at most
    // 50 characters.
    static std::string subTagString(std::string_view tag);
    // A string, or an array of strings (other elements skipped), cut and
    // joined with ","; at most 64 tags. nullopt for another kind of value, or
    // when a tag holds "," (which would split it on the wire).
    static std::optional<std::string> getStringWithTags(const ns::Value& tags);
    static std::vector<std::string> getTagsWithString(std::string_view tags);

    // Forgets everything the push client stored.
    static void resetAllData();

    static ns::Error errorWithType(long code, std::string_view reason = {});

    // A POST of the parameters as compact JSON; nullopt when the URL or the
    // parameters are empty.
    static std::optional<net::URLRequest> requestWithUrl(std::string_view url, const CVJsonValue& parameters);

    struct Outcome {
        std::optional<CVJsonValue> reply;
        std::optional<ns::Error> error;
        bool succeeded() const { return reply && !error; }
    };
    // A reply counts as success only with a non-empty "success"; "errors"
    // gives error 2; a status outside 2xx is never success.
    static Outcome handleResponse(const std::optional<std::string>& body, const std::optional<ns::Error>& transportError,
                                  long statusCode);

    // The body for a log line, with tokens and identifiers shortened.
    static std::string redactedForLog(const CVJsonValue& body);
    static std::string redactedToken(std::string_view token);
};
