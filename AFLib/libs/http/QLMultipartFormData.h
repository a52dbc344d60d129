#pragma once
// What the body block of a multipart form request receives: a builder that
// appends parts (form fields, file data, files, streams) in order.

#include "platform/foundation/Error.h"
#include "platform/foundation/Data.h"
#include "platform/net/HTTPHeaderFields.h"
#include "platform/net/InputStream.h"
#include "platform/net/URL.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

class QLMultipartFormData {
public:
    virtual ~QLMultipartFormData() = default;

    // A file part named after the file, its type from the extension
    // ("application/octet-stream" when unknown). False, and an error, when
    // the URL is no file URL or the file cannot be read; nothing is appended.
    virtual bool appendPartWithFileURL(const net::URL& fileURL, std::string_view name, ns::ErrorOut error = nullptr) = 0;
    virtual bool appendPartWithFileURL(const net::URL& fileURL, std::string_view name, std::string_view fileName,
                                       std::string_view mimeType, ns::ErrorOut error = nullptr) = 0;
    // The stream must yield exactly `length` bytes.
    virtual void appendPartWithInputStream(std::shared_ptr<net::InputStream> stream, std::string_view name,
                                           std::string_view fileName, std::uint64_t length, std::string_view mimeType) = 0;
    virtual void appendPartWithFileData(ns::Data data, std::string_view name, std::string_view fileName,
                                        std::string_view mimeType) = 0;
    // A form field: Content-Disposition: form-data; name="..."
    virtual void appendPartWithFormData(ns::Data data, std::string_view name) = 0;
    virtual void appendPartWithHeaders(net::HTTPHeaderFields headers, ns::Data body) = 0;

    // Paces reading the body: at most about `numberOfBytes` per read, and a
    // pause of `delay` seconds after each part's read. The pause holds up the
    // thread that reads the body.
    virtual void throttleBandwidthWithPacketSize(std::size_t numberOfBytes, double delay) = 0;
};
