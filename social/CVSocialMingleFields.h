#pragma once
// Fields of every Mingle kind; message type 0 lets the Mingle handler choose.

#include "platform/foundation/Data.h"

#include <optional>
#include <string>

struct CVSocialMingleFields {
    std::optional<std::string> title;
    int mgMessageType { 0 };
    std::optional<std::string> url;
    std::optional<ns::Data> fileData;
    std::optional<std::string> extInfo;
};
