/*
 * Holds one replaceable directory for the process and falls back to a built-in one while none is
 * installed.
 */
#include "social/CVSocialPlatformDirectory.h"

#include "platform/foundation/MainThread.h"
#include "social/CVSocialBuiltInPlatforms.h"

namespace {

std::shared_ptr<const CVSocialPlatformDirectory>& installed()
{
    static std::shared_ptr<const CVSocialPlatformDirectory> directory;
    return directory;
}

}  // namespace

const CVSocialPlatformDirectory& CVSocialPlatformDirectory::current()
{
    ns::requireMainThread();
    static const CVSocialBuiltInPlatforms builtIn;
    // The caller gets a reference, not a share of ownership: after another install, call current()
    // again instead of keeping it.
    return installed() ? *installed() : builtIn;
}

void CVSocialPlatformDirectory::install(std::shared_ptr<const CVSocialPlatformDirectory> directory)
{
    ns::requireMainThread();
    installed() = std::move(directory);
}
