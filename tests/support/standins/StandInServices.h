#pragma once
// Fills every empty slot of AppServices with its stand-in, for tests of
// screens that call the services without a start-up.

class AppServices;

namespace StandInServices {
void installMissing(AppServices& services);
}
