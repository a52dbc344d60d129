#include "social/platforms/handlers/CVSocialPlatformHandlers.h"

#include "social/CVSocialHandlerRegistry.h"
#include "social/platforms/handlers/CVSocialFacebookSnsHandler.h"
#include "social/platforms/handlers/CVSocialMailHandler.h"
#include "social/platforms/handlers/CVSocialMingleHandler.h"

void registerSocialPlatformHandlers()
{
    CVSocialHandlerRegistry& registry = CVSocialHandlerRegistry::shared();
    registry.registerHandler("CVSocialMingleHandler", [] { return CVSocialMingleHandler::shareInstance(); });
    registry.registerHandler("CVSocialMailHandler", [] { return CVSocialMailHandler::shareInstance(); });
    registry.registerHandler("CVSocialFacebookSnsHandler", [] { return CVSocialFacebookSnsHandler::shareInstance(); });
}
