/*
 * Loads the account page afresh each time the screen appears.
 */
#include "shell/web/mingleView.h"

mingleView::mingleView()
    : WebPageScreen({ .layoutName = "mingleView", .backAction = "backActio:", .loadTime = LoadTime::ViewWillAppear })
{
}
