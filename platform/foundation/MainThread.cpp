#include "platform/foundation/MainThread.h"

#include "platform/foundation/RunLoop.h"

#include <cstdio>
#include <cstdlib>

namespace ns {

void requireMainThread(std::source_location caller)
{
    if (RunLoop::isMainThread())
        return;
    // Straight to stderr: the log may itself be busy on another thread.
    std::fprintf(stderr, "%s:%u: %s called off the main thread\n", caller.file_name(),
        static_cast<unsigned>(caller.line()), caller.function_name());
    std::fflush(stderr);
    std::abort();
}

}  // namespace ns
