/*
 * Loads the forum page afresh each time the screen appears.
 */
#include "shell/web/QVBbsView.h"

QVBbsView::QVBbsView()
    : WebPageScreen({ .layoutName = "QVBbsView_iPhone", .backAction = "backActio:", .loadTime = LoadTime::ViewWillAppear })
{
}
