#include "trading/QVTradeHistroyView.h"

QVTradeHistroyView::QVTradeHistroyView()
    : QVTradeTabView(kLayoutName)
{
}
