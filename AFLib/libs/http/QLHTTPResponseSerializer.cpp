/*
 * Judges an HTTP reply by its status code and MIME type and hands the body back as raw data,
 * reporting a rejection through the caller's error slot. validateResponse does the judging:
 * responseObjectForResponse runs it and still returns the body, while shouldStopBeforeParsing
 * turns its verdict into stop or go on for subclasses that parse. When a reply fails on both
 * counts the two errors are chained, and errorOrUnderlyingErrorHasCode later searches that chain.
 */
#include "AFLib/libs/http/QLHTTPResponseSerializer.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/net/HTTPURLResponse.h"

#include <typeinfo>

namespace {

ns::Error responseError(long code, std::string description, const net::HTTPURLResponse& response)
{
    ns::Value info = {
        { ns::Error::kDescriptionKey, std::move(description) },
        { ns::Error::kFailingURLKey, response.url().absoluteString() },
        { QLHTTPResponseSerializer::kOperationFailingURLResponseErrorKey, response.dictionaryValue() },
    };
    return ns::Error(QLHTTPResponseSerializer::kErrorDomain, code, std::move(info));
}

std::string localized(const char* english)
{
    return ns::Bundle::main().localizedString(english, {}, "Quillane");
}

}  // namespace

std::shared_ptr<QLHTTPResponseSerializer> QLHTTPResponseSerializer::serializer()
{
    return std::make_shared<QLHTTPResponseSerializer>();
}

QLHTTPResponseSerializer::QLHTTPResponseSerializer()
{
    std::set<long> codes;
    // Accepts 200 to 299; 300 is already outside. The content types stay unset here, so any type
    // passes until a set is given.
    for (long code = 200; code < 300; ++code)
        codes.insert(code);
    m_acceptableStatusCodes = std::move(codes);
}

std::shared_ptr<QLHTTPResponseSerializer> QLHTTPResponseSerializer::copy() const
{
    // This makes a plain QLHTTPResponseSerializer whatever the dynamic type, so a subclass has to
    // override copy to keep its own type and fields.
    auto copied = std::make_shared<QLHTTPResponseSerializer>(*this);
    copied->m_stringEncoding = net::TextEncoding::UTF8;
    return copied;
}

bool QLHTTPResponseSerializer::validateResponse(const net::HTTPURLResponse* response, const ns::Data& data, QLErrorSlot error) const
{
    if (!response)
        return true;
    bool valid = true;
    std::optional<ns::Error> current;
    // An unset set accepts anything, while an empty set accepts nothing. The type has to match an
    // entry exactly.
    if (m_acceptableContentTypes && !m_acceptableContentTypes->contains(response->MIMEType())) {
        valid = false;
        if (!data.empty())
            current = responseError(kCannotDecodeContentData,
                                    ns::format(localized("Request failed: unacceptable content-type: %@"), response->MIMEType()),
                                    *response);
    }
    long status = response->statusCode();
    if (m_acceptableStatusCodes && !m_acceptableStatusCodes->contains(status)) {
        valid = false;
        ns::Error statusError = responseError(
            kBadServerResponse,
            net::HTTPURLResponse::requestFailedDescription(status, localized(net::HTTPURLResponse::kRequestFailedFormat)),
            *response);
        // The status error goes on top. With only application/json accepted, a 404 with a
        // text/html body gives -1011 with -1016 beneath it; a 404 of the right type gives -1011
        // alone.
        current = errorWithUnderlyingError(statusError, current);
    }
    // The slot is written only on rejection, so an accepted reply leaves its old content. A wrong
    // type with an empty body and a good status writes an empty optional.
    if (!valid && error)
        *error = current;
    return valid;
}

QLResponseObject QLHTTPResponseSerializer::responseObjectForResponse(const net::HTTPURLResponse* response, const ns::Data& data,
                                                                     QLErrorSlot error) const
{
    validateResponse(response, data, error);
    return data;
}

QLResponseObject QLHTTPResponseSerializer::responseObjectTakingData(const net::HTTPURLResponse* response, ns::Data&& data,
                                                                    QLErrorSlot error) const
{
    // typeid asks for the exact class; a dynamic_cast would also let subclasses reach the move
    // below and return the unparsed body.
    if (typeid(*this) != typeid(QLHTTPResponseSerializer))
        return QLURLResponseSerialization::responseObjectTakingData(response, std::move(data), error);
    // Validation reads whether the body is empty, so it has to come before the move.
    validateResponse(response, data, error);
    return std::move(data);
}

bool QLHTTPResponseSerializer::shouldStopBeforeParsing(const net::HTTPURLResponse* response, const ns::Data& data,
                                                       QLErrorSlot error) const
{
    if (validateResponse(response, data, error))
        return false;
    // With a slot, a 500 whose type is accepted returns false and parsing goes on; a 500 with a
    // refused type and a body returns true, as -1016 is found beneath -1011.
    return !error || (*error && errorOrUnderlyingErrorHasCode(&**error, kCannotDecodeContentData));
}

std::optional<ns::Error> QLHTTPResponseSerializer::errorWithUnderlyingError(std::optional<ns::Error> error,
                                                                            std::optional<ns::Error> underlying)
{
    if (!error)
        return underlying;
    if (!underlying || error->underlyingError())
        return error;
    error->setUnderlyingError(*underlying);
    return error;
}

bool QLHTTPResponseSerializer::errorOrUnderlyingErrorHasCode(const ns::Error* error, long code, std::string_view domain)
{
    for (; error; error = error->underlyingError()) {
        if (error->code() == code && error->domain() == domain)
            return true;
    }
    return false;
}

void QLHTTPResponseSerializer::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    if (m_acceptableStatusCodes)
        coder.encodeValue(ns::Value(*m_acceptableStatusCodes), "acceptableStatusCodes");
    if (m_acceptableContentTypes)
        coder.encodeValue(ns::Value(*m_acceptableContentTypes), "acceptableContentTypes");
}

bool QLHTTPResponseSerializer::decodeBase(ns::KeyedUnarchiver& coder)
{
    auto decodeSet = [&](std::string_view key, auto& out, auto isMember) {
        ns::Value value = coder.decodeValue(key);
        // Null clears the set, which also drops the 200 to 299 default the constructor put there.
        // encodeWithCoder leaves an unset set out of the archive.
        if (value.is_null()) {
            out.reset();
            return;
        }
        if (!value.is_array()) {
            coder.failWithError(ns::Error::make(ns::Error::kCocoaDomain, ns::KeyedUnarchiver::kReadCorruptError,
                                                "The archived serializer holds a malformed set."));
            return;
        }
        out.emplace();
        for (const ns::Value& item : value) {
            // Entries read before the bad one stay in the set, so an object whose decoding failed
            // has to be dropped, as initWithCoder does.
            if (!isMember(item)) {
                coder.failWithError(ns::Error::make(ns::Error::kCocoaDomain, ns::KeyedUnarchiver::kReadCorruptError,
                                                    "The archived serializer holds a malformed set."));
                return;
            }
            out->insert(item.template get<typename std::decay_t<decltype(*out)>::value_type>());
        }
    };
    decodeSet("acceptableStatusCodes", m_acceptableStatusCodes, [](const ns::Value& v) { return v.is_number_integer(); });
    decodeSet("acceptableContentTypes", m_acceptableContentTypes, [](const ns::Value& v) { return v.is_string(); });
    return !coder.failed();
}

std::shared_ptr<QLHTTPResponseSerializer> QLHTTPResponseSerializer::initWithCoder(ns::KeyedUnarchiver& coder)
{
    auto serializer = std::make_shared<QLHTTPResponseSerializer>();
    return serializer->decodeBase(coder) ? serializer : nullptr;
}
