#pragma once
// Validates a reply's status code and content type and passes the body on
// as raw data. The base of the JSON, XML, property-list, image and compound
// serializers, which share its validation.

#include "AFLib/libs/http/QLURLResponseSerialization.h"
#include "platform/net/TextEncoding.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

class QLHTTPResponseSerializer : public QLURLResponseSerialization {
public:
    static constexpr const char* kErrorDomain = "com.marrowfen.error.serialization.response";
    static constexpr const char* kOperationFailingURLResponseErrorKey = "com.marrowfen.serialization.response.error.response";
    // The error codes of the domain: the platform's URL error codes.
    enum ErrorCode : long { kBadServerResponse = -1011, kCannotDecodeContentData = -1016 };

    static std::shared_ptr<QLHTTPResponseSerializer> serializer();
    QLHTTPResponseSerializer();

    // A copy with the same settings, except the string encoding (and the JSON
    // serializer's null removal), which copies do not carry.
    virtual std::shared_ptr<QLHTTPResponseSerializer> copy() const;

    net::TextEncoding::Code stringEncoding() const { return m_stringEncoding; }
    void setStringEncoding(net::TextEncoding::Code encoding) { m_stringEncoding = encoding; }
    // nullopt: any code or type is acceptable.
    const std::optional<std::set<long>>& acceptableStatusCodes() const { return m_acceptableStatusCodes; }
    void setAcceptableStatusCodes(std::optional<std::set<long>> codes) { m_acceptableStatusCodes = std::move(codes); }
    const std::optional<std::set<std::string>>& acceptableContentTypes() const { return m_acceptableContentTypes; }
    void setAcceptableContentTypes(std::optional<std::set<std::string>> types) { m_acceptableContentTypes = std::move(types); }

    // True when the reply is acceptable; otherwise stores the error (if any:
    // a wrong content type with no body makes none) in the slot.
    bool validateResponse(const net::HTTPURLResponse* response, const ns::Data& data, QLErrorSlot error) const;
    // The body, whatever validation says (the slot tells).
    QLResponseObject responseObjectForResponse(const net::HTTPURLResponse* response, const ns::Data& data,
                                               QLErrorSlot error) const override;
    // Moves the body into the object; a subclass, which makes an object of
    // its own, gets the body as it is.
    QLResponseObject responseObjectTakingData(const net::HTTPURLResponse* response, ns::Data&& data,
                                              QLErrorSlot error) const override;

    // The error with `underlying` as its underlying error: `underlying` when
    // there is no error; the error unchanged when there is no underlying one
    // or it already has one.
    static std::optional<ns::Error> errorWithUnderlyingError(std::optional<ns::Error> error, std::optional<ns::Error> underlying);
    // Whether the error, or one beneath it, has the code in the domain.
    static bool errorOrUnderlyingErrorHasCode(const ns::Error* error, long code, std::string_view domain = kErrorDomain);

    static constexpr std::string_view kCodingClassName = "QLHTTPResponseSerializer";
    static std::shared_ptr<QLHTTPResponseSerializer> initWithCoder(ns::KeyedUnarchiver& coder);
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;

protected:
    // The parsing serializers stop before parsing when the reply is invalid
    // and the caller gave no slot, or the content could not be accepted at
    // all; they go on for a bad status, so that an error body is still read.
    bool shouldStopBeforeParsing(const net::HTTPURLResponse* response, const ns::Data& data, QLErrorSlot error) const;
    // Restores the base settings from an archive into a subclass.
    bool decodeBase(ns::KeyedUnarchiver& coder);

private:
    net::TextEncoding::Code m_stringEncoding { net::TextEncoding::UTF8 };
    std::optional<std::set<long>> m_acceptableStatusCodes;
    std::optional<std::set<std::string>> m_acceptableContentTypes;
};
