#include "trading/QVTradeOrderView.h"

QVTradeOrderView::QVTradeOrderView()
    : QVTradeTabView(kLayoutName)
{
}
