#include "social/platforms/handlers/CVSocialPlatformHandlers.h"

#include "social/CVSocialHandlerRegistry.h"

void registerSocialPlatformHandlers()
{
    // Each handler adds its line here: registry.registerHandler("<class>", ...).
    [[maybe_unused]] CVSocialHandlerRegistry& registry = CVSocialHandlerRegistry::shared();
}
