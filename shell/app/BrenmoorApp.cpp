#include "shell/app/BrenmoorApp.h"

#include "AFLib/libs/http/QLHTTPRequestSerializer.h"
#include "AFLib/libs/http/views/QLDeviceUserAgent.h"
#include "AFLib/libs/http/views/QLImageResponseSerializer.h"
#include "platform/uikit/Application.h"
#include "shell/app/AppDelegate.h"

std::shared_ptr<AppDelegate> startBrenmoorApp(const ns::Value& launchOptions)
{
    // The HTTP core sits below the view kit: it learns the device and the
    // image serializer from here.
    QLHTTPRequestSerializer::setDefaultUserAgent(QLDeviceUserAgent::text());
    QLImageResponseSerializer::registerWithCompoundSerializer();
    auto delegate = std::make_shared<AppDelegate>();
    auto& application = ui::Application::shared();
    application.setDelegate(delegate);
    application.launch(launchOptions);
    return delegate;
}
