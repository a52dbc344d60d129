/*
 * Turns the body of an HTTP reply into a JSON value, and reports a body that is not text or does
 * not parse as an error. The inherited check runs first and can end the work; after it the bytes
 * are decoded to text, parsed with the reading options and, when asked, stripped of null members.
 * The settings are plain fields that the parse only reads, so they must be in place before it is
 * called.
 */
#include "AFLib/libs/http/QLJSONResponseSerializer.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/net/HTTPURLResponse.h"

namespace {

// Builds a new value and leaves the old one alone. Only object members are dropped:
// {"a":null,"b":[null,{"c":null}]} becomes {"b":[null,{}]}, so array positions hold and an object
// that loses its last member stays as an empty one.
ns::Value removingKeysWithNullValues(const ns::Value& value)
{
    if (value.is_array()) {
        ns::Value cleaned = ns::Value::array();
        for (const ns::Value& element : value)
            cleaned.push_back(removingKeysWithNullValues(element));
        return cleaned;
    }
    if (value.is_object()) {
        ns::Value cleaned = ns::Value::object();
        for (const auto& [key, element] : value.items()) {
            if (!element.is_null())
                cleaned[key] = removingKeysWithNullValues(element);
        }
        return cleaned;
    }
    return value;
}

}  // namespace

std::shared_ptr<QLJSONResponseSerializer> QLJSONResponseSerializer::serializer()
{
    return serializerWithReadingOptions(0);
}

std::shared_ptr<QLJSONResponseSerializer> QLJSONResponseSerializer::serializerWithReadingOptions(unsigned readingOptions)
{
    auto serializer = std::make_shared<QLJSONResponseSerializer>();
    serializer->m_readingOptions = readingOptions;
    return serializer;
}

QLJSONResponseSerializer::QLJSONResponseSerializer()
{
    setAcceptableContentTypes(std::set<std::string> { "application/json", "text/json", "text/javascript" });
}

std::shared_ptr<QLHTTPResponseSerializer> QLJSONResponseSerializer::copy() const
{
    auto copied = std::make_shared<QLJSONResponseSerializer>(*this);
    // The copy constructor has brought over the reading options; this line and the next then reset
    // two settings, so a caller who wants null members removed must turn that on again on the
    // copy.
    copied->setStringEncoding(net::TextEncoding::UTF8);
    copied->m_removesKeysWithNullValues = false;
    return copied;
}

QLResponseObject QLJSONResponseSerializer::responseObjectForResponse(const net::HTTPURLResponse* response, const ns::Data& data,
                                                                     QLErrorSlot error) const
{
    if (shouldStopBeforeParsing(response, data, error))
        return {};

    net::TextEncoding::Code encoding = stringEncoding();
    if (response && response->textEncodingName()) {
        // A charset name that is not recognised leaves the serializer's own encoding in force
        // instead of failing the reply.
        if (auto named = net::TextEncoding::fromIANACharsetName(*response->textEncodingName()))
            encoding = *named;
    }
    std::optional<ns::Error> parseError;
    QLResponseObject result;
    auto text = net::TextEncoding::decode(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), encoding);
    if (!text) {
        // A body that is not text at all is a failure, not an empty success.
        parseError = ns::Error::make(kErrorDomain, kCannotDecodeContentData,
                                     ns::Bundle::main().localizedString("Data failed decoding as a UTF-8 string"));
    } else if (text->empty() || *text == " ") {
        // Leaves without writing to the error slot. Two spaces do not match the test and go on to
        // the parser.
        return {};
    } else {
        ns::Error readError;
        if (auto value = ns::JsonSerialization::JSONObjectWithData(*text, m_readingOptions, &readError))
            result = m_removesKeysWithNullValues ? removingKeysWithNullValues(*value) : std::move(*value);
        else
            parseError = readError;
    }
    // Reached after a good parse too, with parseError empty, so an error already in the slot goes
    // through the same call.
    if (error)
        *error = errorWithUnderlyingError(parseError, *error);
    return result;
}

void QLJSONResponseSerializer::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    QLHTTPResponseSerializer::encodeWithCoder(coder);
    coder.encodeInt64(m_readingOptions, "readingOptions");
}

std::shared_ptr<QLJSONResponseSerializer> QLJSONResponseSerializer::initWithCoder(ns::KeyedUnarchiver& coder)
{
    auto serializer = std::make_shared<QLJSONResponseSerializer>();
    serializer->m_readingOptions = static_cast<unsigned>(coder.decodeInt64("readingOptions"));
    return serializer->decodeBase(coder) ? serializer : nullptr;
}
