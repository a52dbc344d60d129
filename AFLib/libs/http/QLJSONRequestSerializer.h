#pragma once
// A request serializer that puts the parameters into the body as JSON
// ("application/json; charset=utf-8"). Methods that carry parameters in the
// URL still do.

#include "AFLib/libs/http/QLHTTPRequestSerializer.h"

class QLJSONRequestSerializer : public QLHTTPRequestSerializer {
public:
    static std::shared_ptr<QLJSONRequestSerializer> serializer();
    // ns::JsonSerialization writing options.
    static std::shared_ptr<QLJSONRequestSerializer> serializerWithWritingOptions(unsigned writingOptions);

    std::shared_ptr<QLHTTPRequestSerializer> copy() const override;

    unsigned writingOptions() const { return m_writingOptions; }
    void setWritingOptions(unsigned options) { m_writingOptions = options; }

    // Parameters that cannot be written as JSON leave the request without a
    // body, and the error says why.
    net::URLRequest requestBySerializingRequest(const net::URLRequest& request, const ns::Value& parameters,
                                                ns::ErrorOut error) const override;

    static constexpr std::string_view kCodingClassName = "QLJSONRequestSerializer";
    static std::shared_ptr<QLJSONRequestSerializer> initWithCoder(ns::KeyedUnarchiver& coder);
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;

private:
    unsigned m_writingOptions { 0 };
};
