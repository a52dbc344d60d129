/*
 * Builds requests whose parameters travel as a property-list body, and saves and restores its own
 * settings through a keyed archive. Requests that carry parameters in the URI are left to the base
 * class; the others get the default headers, then a content type, then the body. The archive keys
 * written by encodeWithCoder() must match those read by initWithCoder().
 */
#include "AFLib/libs/http/QLPropertyListRequestSerializer.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

std::shared_ptr<QLPropertyListRequestSerializer> QLPropertyListRequestSerializer::serializer()
{
    return serializerWithFormat(ns::PropertyList::Format::XML, 0);
}

std::shared_ptr<QLPropertyListRequestSerializer> QLPropertyListRequestSerializer::serializerWithFormat(ns::PropertyList::Format format,
                                                                                                       unsigned writeOptions)
{
    auto serializer = std::make_shared<QLPropertyListRequestSerializer>();
    serializer->m_format = format;
    serializer->m_writeOptions = writeOptions;
    return serializer;
}

std::shared_ptr<QLHTTPRequestSerializer> QLPropertyListRequestSerializer::copy() const
{
    // The factory sets this class's two fields, and copyInto() adds the inherited settings.
    auto copied = serializerWithFormat(m_format, m_writeOptions);
    copyInto(*copied);
    return copied;
}

net::URLRequest QLPropertyListRequestSerializer::requestBySerializingRequest(const net::URLRequest& request,
                                                                             const ns::Value& parameters, ns::ErrorOut error) const
{
    if (encodesParametersInURI(request))
        return QLHTTPRequestSerializer::requestBySerializingRequest(request, parameters, error);
    net::URLRequest serialized = requestWithDefaultHeaders(request);
    // Null parameters mean no body, so no content type is set either; the default headers are
    // still in place.
    if (parameters.is_null())
        return serialized;
    // Checked after the default headers are applied, so a content type that is already present
    // wins.
    if (!serialized.valueForHTTPHeaderField("Content-Type"))
        serialized.setValue("application/x-plist; charset=utf-8", "Content-Type");
    // If the parameters cannot be written, the request is still returned, without a new body; the
    // caller has to look at the error to notice.
    if (auto body = ns::PropertyList::dataWithPropertyList(parameters, m_format, error))
        serialized.setHTTPBody(ns::Data(body->begin(), body->end()));
    return serialized;
}

void QLPropertyListRequestSerializer::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    QLHTTPRequestSerializer::encodeWithCoder(coder);
    coder.encodeInt64(static_cast<long long>(m_format), "format");
    coder.encodeInt64(m_writeOptions, "writeOptions");
}

std::shared_ptr<QLPropertyListRequestSerializer> QLPropertyListRequestSerializer::initWithCoder(ns::KeyedUnarchiver& coder)
{
    auto serializer = QLPropertyListRequestSerializer::serializer();
    if (!serializer->decodeBase(coder))
        return nullptr;
    long long format = coder.decodeInt64("format");
    // The archived number is checked before the cast, so m_format can hold only one of the two
    // formats named here.
    if (format != static_cast<long long>(ns::PropertyList::Format::XML) && format != static_cast<long long>(ns::PropertyList::Format::Binary)) {
        coder.failWithError(ns::Error::make(ns::Error::kCocoaDomain, ns::KeyedUnarchiver::kReadCorruptError,
                                            "The archived serializer has an unknown property-list format."));
        return nullptr;
    }
    serializer->m_format = static_cast<ns::PropertyList::Format>(format);
    serializer->m_writeOptions = static_cast<unsigned>(coder.decodeInt64("writeOptions"));
    // Also catches a coder failure raised while reading the options just above.
    return coder.failed() ? nullptr : serializer;
}
