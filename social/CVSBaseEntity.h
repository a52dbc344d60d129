#pragma once
// One build of the common request parameters: the device part, fixed when
// made, and the service part that CVSProtocol fills in.

#include "social/platforms/CVJsonBase.h"

#include <optional>
#include <string>
#include <string_view>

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

    // The rule of the query's values (put in as they are): the
    // server splits the deciphered query at "&" and "=" and reads the values
    // as they are, so a value may hold neither, nor what a query reader cuts
    // or changes ("#", "%", "+", blanks), nor control or non-ASCII bytes.
    static bool fitsTheQuery(std::string_view value);
    // Appends "key=value" to the query (after an "&" unless it is empty),
    // the value as it is; one that does not fit the query is left out and
    // logged, naming `source` (who adds the pair). False when left out.
    static bool appendPair(std::string& query, std::string_view key, std::string_view value, std::string_view source);

    std::optional<std::string> type, entityKey, uid, appkey, cuid, wid, sdkVersion;

private:
    CVJsonValue m_device;  // in order: mac, sharedudid, pcv, en, de, os, dt
};
