#pragma once
// Tries a list of serializers in order; the first that makes an object
// wins. When none does, it behaves as the plain serializer (validates with
// its own settings and returns the body).

#include "AFLib/libs/http/QLHTTPResponseSerializer.h"
#include "AFLib/libs/http/QLJSONResponseSerializer.h"
#include "AFLib/libs/http/QLPropertyListResponseSerializer.h"
#include "AFLib/libs/http/QLXMLParserResponseSerializer.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <vector>

class QLCompoundResponseSerializer : public QLHTTPResponseSerializer {
public:
    using Serializers = std::vector<std::shared_ptr<QLHTTPResponseSerializer>>;

    static std::shared_ptr<QLCompoundResponseSerializer> compoundSerializerWithResponseSerializers(Serializers serializers);
    QLCompoundResponseSerializer() = default;

    std::shared_ptr<QLHTTPResponseSerializer> copy() const override;

    const Serializers& responseSerializers() const { return m_responseSerializers; }

    QLResponseObject responseObjectForResponse(const net::HTTPURLResponse* response, const ns::Data& data,
                                               QLErrorSlot error) const override;

    static constexpr std::string_view kCodingClassName = "QLCompoundResponseSerializer";
    static std::shared_ptr<QLCompoundResponseSerializer> initWithCoder(ns::KeyedUnarchiver& coder);
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;

    // Any of the serializers of this library, from an archive, and those of
    // the libraries above that installed a wider decoder.
    static std::shared_ptr<QLHTTPResponseSerializer> decodeSerializer(ns::KeyedUnarchiver& coder, std::string_view key);

    // A library above this one that adds serializer classes (the image
    // serializer of the view categories) installs
    // decodeSerializerWith<ItsClasses...> once at start, so that archived
    // compounds can hold its serializers.
    using SerializerDecoder = std::shared_ptr<QLHTTPResponseSerializer> (*)(ns::KeyedUnarchiver& coder, std::string_view key);
    static void setSerializerDecoder(SerializerDecoder decoder);
    template <class... Extra>
    static std::shared_ptr<QLHTTPResponseSerializer> decodeSerializerWith(ns::KeyedUnarchiver& coder, std::string_view key)
    {
        return coder.decodeObjectOfClasses<QLHTTPResponseSerializer, QLHTTPResponseSerializer, QLJSONResponseSerializer,
                                           QLXMLParserResponseSerializer, QLPropertyListResponseSerializer,
                                           QLCompoundResponseSerializer, Extra...>(key);
    }

private:
    Serializers m_responseSerializers;
};
