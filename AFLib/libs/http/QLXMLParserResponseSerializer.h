#pragma once
// Hands an XML body ("application/xml", "text/xml") over as a parser that
// has not run yet: the caller sets its delegate and runs it.

#include "AFLib/libs/http/QLHTTPResponseSerializer.h"

class QLXMLParserResponseSerializer : public QLHTTPResponseSerializer {
public:
    static std::shared_ptr<QLXMLParserResponseSerializer> serializer();
    QLXMLParserResponseSerializer();

    std::shared_ptr<QLHTTPResponseSerializer> copy() const override;
    QLResponseObject responseObjectForResponse(const net::HTTPURLResponse* response, const ns::Data& data,
                                               QLErrorSlot error) const override;

    static constexpr std::string_view kCodingClassName = "QLXMLParserResponseSerializer";
    static std::shared_ptr<QLXMLParserResponseSerializer> initWithCoder(ns::KeyedUnarchiver& coder);
    std::string_view codingClassName() const override { return kCodingClassName; }
};
