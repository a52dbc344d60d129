#include "social/platforms/CVSocialQLHTTPRequestOperation.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>
#include <string_view>

// The Content-Range field of a partial reply, as a server sends it.
BRENMOOR_FUZZ_TARGET(ContentRange)
{
    std::string_view range(reinterpret_cast<const char*>(data), size);
    if (auto parsed = CVSocialQLHTTPRequestOperation::offsetAndTotalOfContentRange(range);
        parsed && parsed->second == 0)
        std::abort();
    return 0;
}
