#pragma once
// The configuration services' request: the parameters as JSON, URL-encoded
// after "content=", posted as a form, sent synchronously on the caller's
// thread. The answer's bytes count whatever the HTTP status; no bytes is a
// failure.

#include "platform/foundation/ValueFwd.h"

#include <optional>
#include <string>
#include <vector>

class CVANFormRequest {
public:
    // The answer of the first endpoint that gives one; `tag` names the
    // service in the client log ("OnlineConfig", "checkAppUpdate").
    static std::optional<std::string> post(const std::vector<std::string>& urls, const ns::Value& parameters,
                                           const std::string& tag);
    // The URLs under a settings path holding one text or a list of texts.
    static std::vector<std::string> urlsFromSettings(const char* path);
};
