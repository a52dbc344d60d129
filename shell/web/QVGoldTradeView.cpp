/*
 * Hands this screen's constants to AnalystWebPage, which supplies the behaviour.
 */
#include "shell/web/QVGoldTradeView.h"

QVGoldTradeView::QVGoldTradeView()
    : AnalystWebPage(kLayoutName, "backActio:", "ADVERT_GOLD_ANALYST", "GoldAnalyst")
{
}
