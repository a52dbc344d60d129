#include "trading/QVTradeHoldView.h"

QVTradeHoldView::QVTradeHoldView()
    : QVTradeTabView(kLayoutName)
{
}
