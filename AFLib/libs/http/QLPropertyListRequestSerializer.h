#pragma once
// A request serializer that puts the parameters into the body as a property
// list ("application/x-plist; charset=utf-8"), XML unless told otherwise.
// Methods that carry parameters in the URL still do.

#include "AFLib/libs/http/QLHTTPRequestSerializer.h"
#include "platform/foundation/PropertyList.h"

class QLPropertyListRequestSerializer : public QLHTTPRequestSerializer {
public:
    static std::shared_ptr<QLPropertyListRequestSerializer> serializer();
    static std::shared_ptr<QLPropertyListRequestSerializer> serializerWithFormat(ns::PropertyList::Format format,
                                                                                 unsigned writeOptions);

    std::shared_ptr<QLHTTPRequestSerializer> copy() const override;

    ns::PropertyList::Format format() const { return m_format; }
    void setFormat(ns::PropertyList::Format format) { m_format = format; }
    // Kept and archived; the writer has no options.
    unsigned writeOptions() const { return m_writeOptions; }
    void setWriteOptions(unsigned options) { m_writeOptions = options; }

    // Parameters that cannot be written as a property list leave the request
    // without a body, and the error says why.
    net::URLRequest requestBySerializingRequest(const net::URLRequest& request, const ns::Value& parameters,
                                                ns::ErrorOut error) const override;

    static constexpr std::string_view kCodingClassName = "QLPropertyListRequestSerializer";
    static std::shared_ptr<QLPropertyListRequestSerializer> initWithCoder(ns::KeyedUnarchiver& coder);
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;

private:
    ns::PropertyList::Format m_format { ns::PropertyList::Format::XML };
    unsigned m_writeOptions { 0 };
};
