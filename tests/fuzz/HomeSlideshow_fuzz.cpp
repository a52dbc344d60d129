#include "quotes/HomeSlideshow.h"

#include "platform/foundation/Value.h"

#include <cstdlib>
#include <string_view>

// Whatever the content server sends, a read document holds only frames with
// the five text fields.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto document = HomeSlideshow::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!document)
        return 0;
    for (const ns::Value& frame : document->frames)
        for (const char* key : { "lowsrc", "highsrc", "href", "target", "title" })
            if (!frame.contains(key) || !frame[key].is_string())
                std::abort();
    return 0;
}
