#pragma once
// The parameters every request of the sharing service carries, and where
// the service is. The base URL is the setting "sharing.baseUrl" (HTTPS with
// the platform's certificate checks where the service is deployed).
// Main thread only.

#include "social/platforms/CVJsonBase.h"

#include <optional>
#include <string>

class CVSProtocol {
public:
    static constexpr const char* kProtocolVersion = "2.0";
    static constexpr const char* kSdkVersion = "4.2.1";

    static CVSProtocol& shareInstance();
    // Tests: back to a first use, with no extras.
    static void resetSharedInstance();

    std::string protocolVersionStr() const { return kProtocolVersion; }
    std::string sdkVersionStr() const { return kSdkVersion; }
    // "1" until the user manager knows a user id, then "0" for good.
    std::string firstUse();
    // With a trailing "/".
    std::string baseURL() const;
    std::string typeString() const { return m_typeString; }

    // One-shot extras, each used by the next build that takes it.
    std::optional<std::string> wid;
    std::optional<std::string> cuid;

    // The common parameters as query text, values as they are (see
    // CVSBaseEntity::toString).
    std::string baseString();
    // The same as a dictionary, for request bodies.
    CVJsonValue baseDictionary();

private:
    std::string m_firstUse { "1" };
    std::string m_typeString { "0" };
};
