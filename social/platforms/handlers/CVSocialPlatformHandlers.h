#pragma once
// The platform handlers of this program register with the sharing core
// (CVSocialHandlerRegistry) here; the application calls it once at start-up.

void registerSocialPlatformHandlers();
