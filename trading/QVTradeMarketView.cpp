#include "trading/QVTradeMarketView.h"

QVTradeMarketView::QVTradeMarketView()
    : QVTradeTabView(kLayoutName)
{
}
