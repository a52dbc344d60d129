/*
 * Builds the request parameters that calls have in common, as query text or as a JSON dictionary.
 * The constructor reads the device values and the time once, so both forms of one object carry the
 * same "dt". The optional fields are read when a form is made and must be set before that. The
 * query form drops a value that fitsTheQuery rejects, while the dictionary form takes its values
 * unchecked.
 */
#include "social/CVSBaseEntity.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "social/CVProtocolData.h"
#include "social/CVSProtocol.h"

#include <cmath>

bool CVSBaseEntity::fitsTheQuery(std::string_view value)
{
    for (unsigned char c : value) {
        if (c <= 0x20 || c >= 0x7F || c == '&' || c == '=' || c == '#' || c == '%' || c == '+')
            return false;
    }
    return true;
}

bool CVSBaseEntity::appendPair(std::string& query, std::string_view key, std::string_view value, std::string_view source)
{
    if (!fitsTheQuery(value)) {
        ns::log(std::string(source) + ": \"" + std::string(key)
            + "\" left out of the query: its value holds a character that would break the query");
        return false;
    }
    if (!query.empty())
        query += '&';
    query.append(key).append("=").append(value);
    return true;
}

CVSBaseEntity::CVSBaseEntity()
{
    // The clock's seconds become whole milliseconds: 12.3456 gives 12345.
    const long long now = static_cast<long long>(std::floor(ns::Clock::current().now() * 1000));
    m_device = CVJsonValue::object();
    m_device["mac"] = CVProtocolData::deviceMacString().value_or("");
    m_device["sharedudid"] = CVProtocolData::sharedUDIDString();
    m_device["pcv"] = CVSProtocol::kProtocolVersion;
    m_device["en"] = CVProtocolData::accessString();
    m_device["de"] = CVProtocolData::deviceModelString();
    m_device["os"] = CVProtocolData::osString();
    m_device["dt"] = std::to_string(now);
}

std::string CVSBaseEntity::toString() const
{
    // The values are the device's own texts and ids the server issued, put
    // in without escapes. One that would break the query, and so could add
    // pairs of its own, is left out rather than sent changed.
    std::string text;
    auto add = [&text](std::string_view key, const std::string& value) {
        appendPair(text, key, value, "CVSBaseEntity (the common parameters)");
    };
    // Reading with get<std::string>() needs a string in each member, so the constructor has to
    // store even the time as text.
    for (const auto& [key, value] : m_device.items())
        add(key, value.get<std::string>());
    // An unset type or appkey is still sent with an empty value, as "tp=", while the four fields
    // below are left out when unset.
    add("tp", type.value_or(""));
    add("ak", appkey.value_or(""));
    for (const auto& [key, value] :
        { std::pair { "ek", &entityKey }, { "uid", &uid }, { "cuid", &cuid }, { "sdkv", &sdkVersion } }) {
        if (*value)
            add(key, **value);
    }
    return text;
}

CVJsonValue CVSBaseEntity::toDictionary() const
{
    CVJsonValue dictionary = m_device;
    // This is the protocol's constant, not the sdkVersion field that toString reads.
    dictionary["sdkv"] = CVSProtocol::kSdkVersion;
    dictionary["tp"] = type.value_or("");
    if (uid)
        dictionary["uid"] = *uid;
    if (entityKey)
        dictionary["ek"] = *entityKey;
    dictionary["ak"] = appkey.value_or("");
    if (wid)
        dictionary["wid"] = *wid;
    return dictionary;
}
