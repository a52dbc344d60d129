#pragma once
// Ends the running application as the platform ends a program in front:
// it resigns active, enters the background, terminates, and the main run
// loop stops. The window's close button and SIGINT/SIGTERM come here.

void endApplication();
