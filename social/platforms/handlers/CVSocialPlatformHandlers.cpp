#include "social/platforms/handlers/CVSocialPlatformHandlers.h"

#include "platform/foundation/Configuration.h"
#include "social/CVSocialHandlerRegistry.h"
#include "social/platforms/handlers/CVSocialBlipperHandler.h"

void registerSocialPlatformHandlers()
{
    // Each handler adds its line here: registry.registerHandler("<class>", ...).
    [[maybe_unused]] CVSocialHandlerRegistry& registry = CVSocialHandlerRegistry::shared();
    CVSocialBlipperHandler::openSSOWithRedirectURL(std::nullopt);
}
