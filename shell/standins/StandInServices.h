#pragma once
// Fills every empty slot of AppServices with its stand-in. The start-up
// calls it after installing the real clients that exist, so the app never
// runs with a service missing.

class AppServices;

namespace StandInServices {
void installMissing(AppServices& services);
}
