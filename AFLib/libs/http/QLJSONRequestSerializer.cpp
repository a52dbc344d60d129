/*
 * Writes the parameters as a JSON body, unless the request is one whose parameters go into the
 * URL, which the base class then serializes. The writing options live here and travel through copy
 * and the archive beside the base settings.
 */
#include "AFLib/libs/http/QLJSONRequestSerializer.h"

#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

std::shared_ptr<QLJSONRequestSerializer> QLJSONRequestSerializer::serializer()
{
    return serializerWithWritingOptions(0);
}

std::shared_ptr<QLJSONRequestSerializer> QLJSONRequestSerializer::serializerWithWritingOptions(unsigned writingOptions)
{
    auto serializer = std::make_shared<QLJSONRequestSerializer>();
    serializer->m_writingOptions = writingOptions;
    return serializer;
}

std::shared_ptr<QLHTTPRequestSerializer> QLJSONRequestSerializer::copy() const
{
    auto copied = serializerWithWritingOptions(m_writingOptions);
    copyInto(*copied);
    return copied;
}

net::URLRequest QLJSONRequestSerializer::requestBySerializingRequest(const net::URLRequest& request, const ns::Value& parameters,
                                                                     ns::ErrorOut error) const
{
    if (encodesParametersInURI(request))
        return QLHTTPRequestSerializer::requestBySerializingRequest(request, parameters, error);
    net::URLRequest serialized = requestWithDefaultHeaders(request);
    // Null parameters leave the body alone, and no Content-Type is added for them.
    if (parameters.is_null())
        return serialized;
    // A Content-Type already on the request, or put there by the default headers, is kept.
    if (!serialized.valueForHTTPHeaderField("Content-Type"))
        serialized.setValue("application/json; charset=utf-8", "Content-Type");
    // The body is set only when writing succeeds. On failure the request is still returned, with
    // its Content-Type already set, so the caller has to look at the error.
    if (auto body = ns::JsonSerialization::dataWithJSONObject(parameters, m_writingOptions, error))
        serialized.setHTTPBody(ns::Data(body->begin(), body->end()));
    return serialized;
}

void QLJSONRequestSerializer::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    QLHTTPRequestSerializer::encodeWithCoder(coder);
    coder.encodeInt64(m_writingOptions, "writingOptions");
}

std::shared_ptr<QLJSONRequestSerializer> QLJSONRequestSerializer::initWithCoder(ns::KeyedUnarchiver& coder)
{
    auto serializer = QLJSONRequestSerializer::serializer();
    if (!serializer->decodeBase(coder))
        return nullptr;
    serializer->m_writingOptions = static_cast<unsigned>(coder.decodeInt64("writingOptions"));
    // decodeBase has already checked the base settings; this second check catches a failure on the
    // options key.
    return coder.failed() ? nullptr : serializer;
}
