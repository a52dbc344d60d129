/*
 * Darkens a trading screen once its view has loaded; the busy query reads a waiting overlay that
 * does not exist as not busy.
 */
#include "trading/QVTradeBaseView.h"

#include "AFLib/AFUtils.h"
#include "platform/uikit/View.h"
#include "shell/SVWaitingView.h"

QVTradeBaseView::QVTradeBaseView(std::string layoutName)
    : AppViewController(std::move(layoutName))
{
}

void QVTradeBaseView::viewDidLoad()
{
    AppViewController::viewDidLoad();
    view()->setBackgroundColor(AFUtils::UIColorFromRed(35, 35, 40));
}

bool QVTradeBaseView::isBusy() const { return appWaiting() && !appWaiting()->isHidden(); }
