/*
 * Checks an XML response through the base class and wraps an acceptable body in a parser for the
 * caller to run.
 */
#include "AFLib/libs/http/QLXMLParserResponseSerializer.h"

#include "platform/foundation/Value.h"
#include "platform/foundation/XMLParser.h"

std::shared_ptr<QLXMLParserResponseSerializer> QLXMLParserResponseSerializer::serializer()
{
    return std::make_shared<QLXMLParserResponseSerializer>();
}

QLXMLParserResponseSerializer::QLXMLParserResponseSerializer()
{
    setAcceptableContentTypes(std::set<std::string> { "application/xml", "text/xml" });
}

std::shared_ptr<QLHTTPResponseSerializer> QLXMLParserResponseSerializer::copy() const
{
    auto copied = std::make_shared<QLXMLParserResponseSerializer>(*this);
    // The copy goes back to UTF-8 whatever encoding the source had; the rest comes from the copy
    // constructor.
    copied->setStringEncoding(net::TextEncoding::UTF8);
    return copied;
}

QLResponseObject QLXMLParserResponseSerializer::responseObjectForResponse(const net::HTTPURLResponse* response,
                                                                          const ns::Data& data, QLErrorSlot error) const
{
    if (shouldStopBeforeParsing(response, data, error))
        return {};
    // Malformed XML is not reported through the error slot here, as the caller runs the parser
    // later.
    return ns::XMLParser::withData(data);
}

std::shared_ptr<QLXMLParserResponseSerializer> QLXMLParserResponseSerializer::initWithCoder(ns::KeyedUnarchiver& coder)
{
    auto serializer = std::make_shared<QLXMLParserResponseSerializer>();
    // A failed base decode yields nullptr, not a half-filled serialiser.
    return serializer->decodeBase(coder) ? serializer : nullptr;
}
