/*
 * Asks each member serializer in turn for an object and falls back to the base class when none
 * makes one. Archiving writes the members under numbered keys, and reading them back goes through
 * one replaceable decoder function. That function pointer is shared by the whole process and is
 * atomic, so it can be swapped while another thread decodes.
 */
#include "AFLib/libs/http/QLCompoundResponseSerializer.h"

#include "platform/foundation/KeyedArchiver.h"

#include <atomic>
#include <string>

namespace {

std::atomic<QLCompoundResponseSerializer::SerializerDecoder> s_decoder { &QLCompoundResponseSerializer::decodeSerializerWith<> };

// The list is archived as a count and one entry per index, since its
// members are of several classes.
std::string entryKey(std::size_t index)
{
    return "responseSerializers." + std::to_string(index);
}

}  // namespace

std::shared_ptr<QLCompoundResponseSerializer> QLCompoundResponseSerializer::compoundSerializerWithResponseSerializers(Serializers serializers)
{
    auto compound = std::make_shared<QLCompoundResponseSerializer>();
    // The loops below call through each member without a check, so nulls must go here.
    std::erase(serializers, nullptr);
    compound->m_responseSerializers = std::move(serializers);
    return compound;
}

std::shared_ptr<QLHTTPResponseSerializer> QLCompoundResponseSerializer::copy() const
{
    // The member serializers are shared with the copy, not copied.
    auto copied = std::make_shared<QLCompoundResponseSerializer>(*this);
    copied->setStringEncoding(net::TextEncoding::UTF8);
    return copied;
}

QLResponseObject QLCompoundResponseSerializer::responseObjectForResponse(const net::HTTPURLResponse* response,
                                                                         const ns::Data& data, QLErrorSlot error) const
{
    for (const auto& serializer : m_responseSerializers) {
        // Each member reports into its own slot, so the errors of members that made nothing never
        // reach the caller.
        std::optional<ns::Error> own;
        QLResponseObject object = serializer->responseObjectForResponse(response, data, &own);
        if (std::holds_alternative<std::monostate>(object))
            continue;
        // A member can make an object and still report an error, as for a JSON body with a 404. It
        // wins all the same, and its error is joined with what the caller's slot already held.
        if (error)
            *error = errorWithUnderlyingError(own, *error);
        return object;
    }
    return QLHTTPResponseSerializer::responseObjectForResponse(response, data, error);
}

void QLCompoundResponseSerializer::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    QLHTTPResponseSerializer::encodeWithCoder(coder);
    // Two members give the count 2 and the entries "responseSerializers.0" and
    // "responseSerializers.1".
    coder.encodeInt64(static_cast<long long>(m_responseSerializers.size()), "responseSerializers");
    for (std::size_t i = 0; i < m_responseSerializers.size(); ++i)
        coder.encodeObject(*m_responseSerializers[i], entryKey(i));
}

std::shared_ptr<QLCompoundResponseSerializer> QLCompoundResponseSerializer::initWithCoder(ns::KeyedUnarchiver& coder)
{
    auto compound = std::make_shared<QLCompoundResponseSerializer>();
    long long count = coder.decodeInt64("responseSerializers");
    // The first missing member fails the coder, which ends the loop, so a count larger than the
    // archive's entries does not keep it running.
    for (long long i = 0; i < count && !coder.failed(); ++i) {
        if (auto serializer = decodeSerializer(coder, entryKey(static_cast<std::size_t>(i))))
            compound->m_responseSerializers.push_back(std::move(serializer));
        else
            coder.failWithError(ns::Error::make(ns::Error::kCocoaDomain, ns::KeyedUnarchiver::kReadCorruptError,
                                                "The archived compound serializer lacks a member."));
    }
    return compound->decodeBase(coder) ? compound : nullptr;
}

std::shared_ptr<QLHTTPResponseSerializer> QLCompoundResponseSerializer::decodeSerializer(ns::KeyedUnarchiver& coder, std::string_view key)
{
    return s_decoder.load()(coder, key);
}

void QLCompoundResponseSerializer::setSerializerDecoder(SerializerDecoder decoder)
{
    // Replaces the decoder rather than adding to it, so the last call wins. It must not be null,
    // since decodeSerializer() calls it unchecked.
    s_decoder.store(decoder);
}
