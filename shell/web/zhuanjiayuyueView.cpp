/*
 * Loads the booking page afresh, scaled to fit, at each appearance.
 */
#include "shell/web/zhuanjiayuyueView.h"

zhuanjiayuyueView::zhuanjiayuyueView()
    : WebPageScreen({ .layoutName = "zhuanjiayuyueView", .backAction = "backAction:", .loadTime = LoadTime::ViewWillAppear })
{
}
