#pragma once
// How the program starts the application:
//
//     auto app = startBrenmoorApp();   // makes, installs and launches
//     ns::RunLoop::main().run();       // or the desktop front-end's loop
//
// startBrenmoorApp makes the AppDelegate, sets it as the delegate of
// ui::Application::shared() and launches (the start-up, then the first
// becoming active). The application holds its delegate weakly: keep the
// returned pointer for as long as the application runs.
//
// Once the application has ended, finishBrenmoorApp() lets the analytics
// uploads queued at its end finish, for at most "analytics.exitWait" seconds
// (3 by default), before the process stops.

#include "platform/foundation/Value.h"

#include <memory>

class AppDelegate;

std::shared_ptr<AppDelegate> startBrenmoorApp(const ns::Value& launchOptions = ns::Value::object());
void finishBrenmoorApp();
