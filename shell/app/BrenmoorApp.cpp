#include "shell/app/BrenmoorApp.h"

#include "AFLib/libs/http/QLHTTPRequestSerializer.h"
#include "AFLib/libs/http/views/QLDeviceUserAgent.h"
#include "AFLib/libs/http/views/QLImageResponseSerializer.h"
#include "analytics/CVStats.h"
#include "platform/foundation/Configuration.h"
#include "platform/uikit/Application.h"
#include "platform/web/WebView.h"
#include "shell/app/AppDelegate.h"

std::shared_ptr<AppDelegate> startBrenmoorApp(const ns::Value& launchOptions)
{
    // The HTTP core sits below the view kit: it learns the device and the
    // image serializer from here.
    QLHTTPRequestSerializer::setDefaultUserAgent(QLDeviceUserAgent::text());
    QLImageResponseSerializer::registerWithCompoundSerializer();
    // The view kit's layout files know the page engine's view from here.
    ui::WebView::registerLayoutClass();
    auto delegate = std::make_shared<AppDelegate>();
    auto& application = ui::Application::shared();
    application.setDelegate(delegate);
    application.launch(launchOptions);
    return delegate;
}

void finishBrenmoorApp()
{
    auto wait = ns::Configuration::shared().value("analytics.exitWait");
    double seconds = wait && wait->is_number() ? wait->get<double>() : 3.0;
    if (seconds > 0)
        CVStats::waitForUploads(seconds);
}
