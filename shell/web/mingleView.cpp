#include "shell/web/mingleView.h"

mingleView::mingleView()
    : WebPageScreen({ .layoutName = "mingleView", .loadTime = LoadTime::ViewWillAppear })
{
}
