#pragma once
// The holdings tab: the account summary and the open positions.

#include "trading/QVTradeTabView.h"

class QVTradeHoldView : public QVTradeTabView {
public:
    static constexpr const char* kLayoutName = "QVTradeHoldView_iPhone";
    static constexpr const char* kTitle = "持仓";

    QVTradeHoldView();
};
