/*
 * Shuts down in order: enterBackground and terminate both return before the main loop is stopped.
 */
#include "ApplicationEnd.h"

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Application.h"

void endApplication()
{
    auto& application = ui::Application::shared();
    application.enterBackground();  // resigns active first
    application.terminate();
    ns::RunLoop::main().stop();
}
