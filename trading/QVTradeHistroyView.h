#pragma once
// The history tab: the closed trades.

#include "trading/QVTradeTabView.h"

class QVTradeHistroyView : public QVTradeTabView {
public:
    static constexpr const char* kLayoutName = "QVTradeHistroyView_iPhone";
    static constexpr const char* kTitle = "历史";

    QVTradeHistroyView();
};
