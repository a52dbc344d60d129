#pragma once
// MIME types by file extension: the system's table (/etc/mime.types) when
// there is one, else a table of common types; "application/octet-stream"
// for anything unknown.

#include <string>
#include <string_view>

namespace net {

class MIMEType {
public:
    static constexpr const char* kFallback = "application/octet-stream";

    // The extension without its dot, in any case ("png", "JPG").
    static std::string forExtension(std::string_view extension);
};

}  // namespace net
