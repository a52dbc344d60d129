/*
 * Builds the window at launch and keeps it in m_window, so that the window and its screens live on
 * after didFinishLaunching returns.
 */
#include "DemoAppDelegate.h"

#include "tools/render-layout/QuoteDemoScreen.h"

#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"

bool DemoAppDelegate::didFinishLaunching(ui::Application&, const ns::Value&)
{
    m_window = std::make_shared<ui::Window>();
    m_window->setRootViewController(std::make_shared<ui::NavigationController>(std::make_shared<QuoteDemoScreen>()));
    m_window->makeKeyAndVisible();
    return true;
}
