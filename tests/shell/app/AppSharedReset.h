#pragma once
// Forgets what a started app leaves in the shared places, so the next test
// (or the next start in one test) begins from nothing.

#include "AFLib/AFUdpManager.h"
#include "AFLib/AppSetting.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Dialog.h"
#include "quotes/M1005Udp.h"
#include "shell/AppAdvert.h"
#include "shell/AppServices.h"
#include "shell/SharedActions.h"

namespace apptest {

inline void resetAppShared()
{
    ui::Application::resetShared();
    AppServices::resetShared();
    SharedActions::setManager(nullptr);
    AFUdpManager::resetUdpManager();
    M1005Udp::resetUdpManager();
    AppAdvert::resetManager();
    AppSetting::resetManager();
    ui::Dialog::clearShownDialogs();
}

}  // namespace apptest
