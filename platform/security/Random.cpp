#include "platform/security/Random.h"

#include "platform/foundation/Log.h"

#include <sys/random.h>
#include <uuid/uuid.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sec {

namespace {

void fill(void* buffer, std::size_t size)
{
    // getrandom blocks only until the kernel's pool is first seeded and is
    // interrupted only by signals. Handing out predictable bytes would be
    // worse than stopping, so any other failure ends the process.
    auto* p = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        ssize_t got = getrandom(p, size, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ns::log(std::string("the kernel's random generator failed: ") + std::strerror(errno));
            std::abort();
        }
        p += got;
        size -= static_cast<std::size_t>(got);
    }
}

}  // namespace

ns::Data Random::bytes(std::size_t count)
{
    ns::Data out(count);
    fill(out.data(), out.size());
    return out;
}

std::uint32_t Random::uint32()
{
    std::uint32_t value = 0;
    fill(&value, sizeof value);
    return value;
}

std::string Random::uuidString()
{
    uuid_t uuid;
    uuid_generate_random(uuid);
    char text[37];
    uuid_unparse_upper(uuid, text);
    return text;
}

}  // namespace sec
