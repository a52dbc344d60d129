#include "social/platforms/CVSocialQLHTTPRequestOperation.h"

#include <cstdlib>
#include <string_view>

// The Content-Range field of a partial reply, as a server sends it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view range(reinterpret_cast<const char*>(data), size);
    if (auto parsed = CVSocialQLHTTPRequestOperation::offsetAndTotalOfContentRange(range);
        parsed && parsed->second == 0)
        std::abort();
    return 0;
}
