#pragma once
// The platform's error object: a domain, a signed code and a user-information
// dictionary. The common user-information entries have accessors.
//
// The dictionary is held by pointer so that this header, which most of the
// tree includes, needs the value type by name only.

#include "platform/foundation/ValueFwd.h"

#include <memory>
#include <optional>
#include <string>

namespace ns {

class Error {
public:
    Error();
    Error(std::string domain, long code);
    // A userInfo that is not a dictionary is replaced by an empty one.
    Error(std::string domain, long code, Value userInfo);
    Error(const Error& other);
    Error(Error&& other) noexcept;
    Error& operator=(const Error& other);
    Error& operator=(Error&& other) noexcept;
    ~Error();

    // Convenience: an error with a description (and optional failure reason).
    static Error make(std::string domain, long code, std::string description,
                      std::string failureReason = {});

    const std::string& domain() const { return m_domain; }
    long code() const { return m_code; }
    const Value& userInfo() const;
    Value& userInfo();

    // "NSLocalizedDescription", or a generic text built from domain and code.
    std::string localizedDescription() const;
    std::string localizedFailureReason() const;     // "" when absent
    std::string localizedRecoverySuggestion() const;

    const Error* underlyingError() const { return m_underlying.get(); }
    void setUnderlyingError(const Error& e) { m_underlying = std::make_shared<Error>(e); }

    std::string debugDescription() const;

    bool operator==(const Error& o) const { return m_domain == o.m_domain && m_code == o.m_code; }

    // User-information keys of the platform.
    static constexpr const char* kDescriptionKey = "NSLocalizedDescription";
    static constexpr const char* kFailureReasonKey = "NSLocalizedFailureReason";
    static constexpr const char* kRecoverySuggestionKey = "NSLocalizedRecoverySuggestion";
    static constexpr const char* kFailingURLKey = "NSErrorFailingURLKey";
    static constexpr const char* kFilePathKey = "NSFilePath";

    // Domains of the platform.
    static constexpr const char* kPOSIXDomain = "NSPOSIXErrorDomain";
    static constexpr const char* kURLDomain = "NSURLErrorDomain";
    static constexpr const char* kCocoaDomain = "NSCocoaErrorDomain";

private:
    std::string m_domain;
    long m_code { 0 };
    std::unique_ptr<Value> m_userInfo;  // null: an empty dictionary
    std::shared_ptr<const Error> m_underlying;
};

// Error out-parameter of synchronous calls: pass nullptr when not wanted.
using ErrorOut = Error*;
inline void setError(ErrorOut out, Error e) { if (out) *out = std::move(e); }

}  // namespace ns
