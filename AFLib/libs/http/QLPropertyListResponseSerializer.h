#pragma once
// Reads a property-list body ("application/x-plist"), XML or binary.

#include "AFLib/libs/http/QLHTTPResponseSerializer.h"

class QLPropertyListResponseSerializer : public QLHTTPResponseSerializer {
public:
    static std::shared_ptr<QLPropertyListResponseSerializer> serializer();
    // `format` is kept for the caller (100 XML, 200 binary); reading takes
    // either. `readOptions` (mutability) is kept too: every value is mutable.
    static std::shared_ptr<QLPropertyListResponseSerializer> serializerWithFormat(unsigned format, unsigned readOptions);
    QLPropertyListResponseSerializer();

    std::shared_ptr<QLHTTPResponseSerializer> copy() const override;

    unsigned format() const { return m_format; }
    void setFormat(unsigned format) { m_format = format; }
    unsigned readOptions() const { return m_readOptions; }
    void setReadOptions(unsigned options) { m_readOptions = options; }

    QLResponseObject responseObjectForResponse(const net::HTTPURLResponse* response, const ns::Data& data,
                                               QLErrorSlot error) const override;

    static constexpr std::string_view kCodingClassName = "QLPropertyListResponseSerializer";
    static std::shared_ptr<QLPropertyListResponseSerializer> initWithCoder(ns::KeyedUnarchiver& coder);
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;

private:
    unsigned m_format { 100 };
    unsigned m_readOptions { 0 };
};
