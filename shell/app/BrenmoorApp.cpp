#include "shell/app/BrenmoorApp.h"

#include "platform/uikit/Application.h"
#include "shell/app/AppDelegate.h"

std::shared_ptr<AppDelegate> startBrenmoorApp(const ns::Value& launchOptions)
{
    auto delegate = std::make_shared<AppDelegate>();
    auto& application = ui::Application::shared();
    application.setDelegate(delegate);
    application.launch(launchOptions);
    return delegate;
}
