/*
 * Connects the layout's two action names to methods; the back button pops the screen, and does
 * nothing when no navigation controller holds it.
 */
#include "shell/EMZiliaoxiugai.h"

#include "platform/foundation/MainThread.h"
#include "platform/uikit/NavigationController.h"

EMZiliaoxiugai::EMZiliaoxiugai()
    : ui::ViewController("EMZiliaoxiugai")
{
    bindAction("commit:", std::function<void()>([this] { commit(); }));
    bindAction("backbutton:", std::function<void()>([this] { backbutton(); }));
}

void EMZiliaoxiugai::backbutton()
{
    ns::requireMainThread();
    if (auto nav = navigationController())
        nav->popViewController(true);
}
