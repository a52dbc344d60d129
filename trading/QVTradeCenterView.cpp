#include "trading/QVTradeCenterView.h"

QVTradeCenterView::QVTradeCenterView()
    : QVTradeTabView(kLayoutName)
{
}
