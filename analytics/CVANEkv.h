#pragma once
// A key-value event: an id with text attributes ("ekv"), or a game event
// whose values may be of any kind ("gkv"). Attributes are kept to 10 entries
// (11 with the counter "__ct__"), keys to 128 bytes and values to 256 bytes.

#include "analytics/CVANBaseEvent.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <string_view>

class CVANEkv final : public CVANBaseEvent {
public:
    static constexpr std::string_view kCodingClassName = "CVANEkv";
    // `primaryKey` is empty unless the event is timed. The attributes are
    // cleaned as an "ekv" record's (see processDictionary).
    CVANEkv(std::string id, std::string primaryKey, const ns::Value& values);
    explicit CVANEkv(Decoding decoding) : CVANBaseEvent(decoding) {}

    const std::string& id() const { return m_id; }
    const std::string& key() const { return m_key; }
    const ns::Value& values() const { return m_values; }
    int du() const { return m_du; }
    void setDu(int milliseconds) { m_du = milliseconds; }
    void updateDu();

    // Keeps the string pairs among the first 10 entries (11 with "__ct__"),
    // keys cut to 128 bytes and values to 256; warns about the others.
    static ns::Value processDictionary(const ns::Value& values);

    ns::Value attributes() const override;
    std::string description() const override;
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    static std::shared_ptr<CVANEkv> initWithCoder(ns::KeyedUnarchiver& coder);

    static constexpr std::size_t kMaxEntries = 10;
    static constexpr std::size_t kMaxKeyBytes = 128;
    static constexpr std::size_t kMaxValueBytes = 256;
    static constexpr const char* kCounterKey = "__ct__";

private:
    std::string m_id;
    std::string m_key;
    ns::Value m_values = ns::Value::object();
    int m_du { 0 };
};
