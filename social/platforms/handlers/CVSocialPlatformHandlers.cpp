#include "social/platforms/handlers/CVSocialPlatformHandlers.h"

#include "social/CVSocialHandlerRegistry.h"
#include "social/platforms/handlers/CVSocialBlipperHandler.h"
#include "social/platforms/handlers/CVSocialFacebookSnsHandler.h"
#include "social/platforms/handlers/CVSocialMailHandler.h"

void registerSocialPlatformHandlers()
{
    // Each handler adds its line here: registry.registerHandler("<class>", ...).
    CVSocialHandlerRegistry& registry = CVSocialHandlerRegistry::shared();
    registry.registerHandler("CVSocialMailHandler", [] { return CVSocialMailHandler::shareInstance(); });
    registry.registerHandler("CVSocialFacebookSnsHandler", [] { return CVSocialFacebookSnsHandler::shareInstance(); });
    CVSocialBlipperHandler::openSSOWithRedirectURL(std::nullopt);
}
