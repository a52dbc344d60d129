/*
 * Binds the back action, which pops the screen with animation; without a navigation controller a
 * tap does nothing.
 */
#include "shell/QVSetView.h"

#include "platform/foundation/MainThread.h"
#include "platform/uikit/NavigationController.h"

QVSetView::QVSetView()
    : AppViewController("QVSetView")
{
    bindAction("backActio:", std::function<void()>([this] { backActio(); }));
}

void QVSetView::backActio()
{
    ns::requireMainThread();
    if (auto nav = navigationController())
        nav->popViewController(true);
}
