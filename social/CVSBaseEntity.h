#pragma once
// One build of the common request parameters: the device part, fixed when
// made, and the service part that CVSProtocol fills in.

#include "social/platforms/CVJsonBase.h"

#include <optional>
#include <string>

class CVSBaseEntity {
public:
    // Reads the device texts and the time now.
    CVSBaseEntity();

    // "mac=..&sharedudid=..&pcv=2.0&en=..&de=..&os=..&dt=..&tp=..&ak=.." and
    // then ek, uid, cuid, sdkv where set; every value as it is, without
    // escapes. A pair whose value holds "&", "=", "#", "%", "+", a blank, a
    // control or a non-ASCII byte is left out (logged): it would break the
    // query.
    std::string toString() const;
    // The device part with "sdkv", then "tp", "uid", "ek", "ak", "wid" where set.
    CVJsonValue toDictionary() const;

    std::optional<std::string> type, entityKey, uid, appkey, cuid, wid, sdkVersion;

private:
    CVJsonValue m_device;  // in order: mac, sharedudid, pcv, en, de, os, dt
};
