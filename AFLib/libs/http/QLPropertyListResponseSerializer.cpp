/*
 * Parses a property-list body into a value once the base class's check lets the response through.
 * The stored format and read options play no part in parsing; they are held, copied and archived
 * beside the base class's settings. The encoder and initWithCoder() must agree on their key names.
 */
#include "AFLib/libs/http/QLPropertyListResponseSerializer.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/PropertyList.h"

std::shared_ptr<QLPropertyListResponseSerializer> QLPropertyListResponseSerializer::serializer()
{
    return serializerWithFormat(100, 0);
}

std::shared_ptr<QLPropertyListResponseSerializer> QLPropertyListResponseSerializer::serializerWithFormat(unsigned format,
                                                                                                         unsigned readOptions)
{
    auto serializer = std::make_shared<QLPropertyListResponseSerializer>();
    serializer->m_format = format;
    serializer->m_readOptions = readOptions;
    return serializer;
}

QLPropertyListResponseSerializer::QLPropertyListResponseSerializer()
{
    setAcceptableContentTypes(std::set<std::string> { "application/x-plist" });
}

std::shared_ptr<QLHTTPResponseSerializer> QLPropertyListResponseSerializer::copy() const
{
    // The copy constructor carries over format and read options; the string encoding is then put
    // back to UTF-8, whatever the source used.
    auto copied = std::make_shared<QLPropertyListResponseSerializer>(*this);
    copied->setStringEncoding(net::TextEncoding::UTF8);
    return copied;
}

QLResponseObject QLPropertyListResponseSerializer::responseObjectForResponse(const net::HTTPURLResponse* response,
                                                                             const ns::Data& data, QLErrorSlot error) const
{
    // An empty body gives an empty result and no parse error; the slot is left as the check left
    // it.
    if (shouldStopBeforeParsing(response, data, error) || data.empty())
        return {};
    std::optional<ns::Error> parseError;
    QLResponseObject result;
    ns::Error readError;
    if (auto value = ns::PropertyList::propertyListWithData(data, nullptr, &readError))
        result = std::move(*value);
    else
        parseError = readError;
    // Runs after a successful parse too, with parseError empty. After a failed one the result
    // stays empty and readError is combined with whatever the slot already held.
    if (error)
        *error = errorWithUnderlyingError(parseError, *error);
    return result;
}

void QLPropertyListResponseSerializer::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    QLHTTPResponseSerializer::encodeWithCoder(coder);
    coder.encodeInt64(m_format, "format");
    coder.encodeInt64(m_readOptions, "readOptions");
}

std::shared_ptr<QLPropertyListResponseSerializer> QLPropertyListResponseSerializer::initWithCoder(ns::KeyedUnarchiver& coder)
{
    auto serializer = std::make_shared<QLPropertyListResponseSerializer>();
    serializer->m_format = static_cast<unsigned>(coder.decodeInt64("format"));
    serializer->m_readOptions = static_cast<unsigned>(coder.decodeInt64("readOptions"));
    // If the base part cannot be decoded the whole object is dropped, so callers must expect null.
    return serializer->decodeBase(coder) ? serializer : nullptr;
}
