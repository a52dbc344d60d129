#include "quotes/HomeSlideshow.h"
#include "tests/fuzz/FuzzTarget.h"

#include "platform/foundation/Value.h"

#include <cstdlib>
#include <string_view>

// Whatever the content server sends, a read document holds only frames with
// the five text fields.
BRENMOOR_FUZZ_TARGET(HomeSlideshow)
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
