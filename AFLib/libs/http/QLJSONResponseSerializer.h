#pragma once
// Reads a JSON body ("application/json", "text/json", "text/javascript") in
// the reply's charset, or UTF-8 when it names none the platform knows.

#include "AFLib/libs/http/QLHTTPResponseSerializer.h"

class QLJSONResponseSerializer : public QLHTTPResponseSerializer {
public:
    static std::shared_ptr<QLJSONResponseSerializer> serializer();
    // Options of ns::JsonSerialization (1: mutable containers).
    static std::shared_ptr<QLJSONResponseSerializer> serializerWithReadingOptions(unsigned readingOptions);
    QLJSONResponseSerializer();

    std::shared_ptr<QLHTTPResponseSerializer> copy() const override;

    unsigned readingOptions() const { return m_readingOptions; }
    void setReadingOptions(unsigned options) { m_readingOptions = options; }
    // Drops dictionary keys whose value is null, at every depth (nulls in
    // arrays stay).
    bool removesKeysWithNullValues() const { return m_removesKeysWithNullValues; }
    void setRemovesKeysWithNullValues(bool on) { m_removesKeysWithNullValues = on; }

    // The parsed value. A body of one space, or none, gives nothing and no
    // error. A body that is not text in its charset fails with -1016.
    QLResponseObject responseObjectForResponse(const net::HTTPURLResponse* response, const ns::Data& data,
                                               QLErrorSlot error) const override;

    static constexpr std::string_view kCodingClassName = "QLJSONResponseSerializer";
    static std::shared_ptr<QLJSONResponseSerializer> initWithCoder(ns::KeyedUnarchiver& coder);
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;

private:
    unsigned m_readingOptions { 0 };
    bool m_removesKeysWithNullValues { false };
};
