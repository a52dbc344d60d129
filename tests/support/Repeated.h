#pragma once
// A text of `piece` said `times` times over: the shape of a page or a
// reply that repeats itself.

#include <string>
#include <string_view>

namespace testsupport {

inline std::string repeated(std::string_view piece, int times)
{
    std::string out;
    out.reserve(piece.size() * static_cast<std::size_t>(times > 0 ? times : 0));
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

}  // namespace testsupport
