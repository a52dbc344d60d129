// Closing the window ends the application in the platform's order and
// stops the main run loop.
#include "tools/brenmoor/ApplicationEnd.h"

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Application.h"

#include <gtest/gtest.h>

namespace {

// Each callback appends its own name to one log, so a single comparison catches a missing,
// repeated or misplaced call.
class Recorder : public ui::ApplicationDelegate {
public:
    std::vector<std::string> log;
    void didBecomeActive(ui::Application&) override { log.emplace_back("didBecomeActive"); }
    void willResignActive(ui::Application&) override { log.emplace_back("willResignActive"); }
    void didEnterBackground(ui::Application&) override { log.emplace_back("didEnterBackground"); }
    void willTerminate(ui::Application&) override { log.emplace_back("willTerminate"); }
};

}  // namespace

TEST(ApplicationEnd, ResignsEntersBackgroundTerminatesAndStopsTheLoop)
{
    auto recorder = std::make_shared<Recorder>();
    auto& application = ui::Application::shared();
    // Set before launch, so that the log can begin with didBecomeActive.
    application.setDelegate(recorder);
    application.launch();
    // Queued before run(), so endApplication is called from inside the loop it has to stop; if it
    // did not stop it, the test would hang rather than fail.
    ns::RunLoop::main().post(endApplication);
    ns::RunLoop::main().run();  // returns only when stopped
    EXPECT_EQ(recorder->log,
        (std::vector<std::string> { "didBecomeActive", "willResignActive", "didEnterBackground", "willTerminate" }));
    EXPECT_EQ(application.applicationState(), ui::Application::State::Background);
    // The checks above are EXPECTs, so a failed one still reaches this reset of the shared
    // application.
    ui::Application::resetShared();
}
