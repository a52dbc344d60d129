#pragma once
// The picture of a share or a comment: an image (sent as JPEG), raw data
// (sent as it is, e.g. a GIF), or none.

#include "platform/foundation/Data.h"
#include "platform/graphics/Image.h"

#include <variant>

using CVSocialImage = std::variant<std::monostate, cg::Image, ns::Data>;

inline bool hasImage(const CVSocialImage& image) { return !std::holds_alternative<std::monostate>(image); }
