/*
 * Binds the layout's title and back button; RecordWebPage supplies the content.
 */
#include "shell/web/QVTopInfoView.h"

QVTopInfoView::QVTopInfoView()
    : RecordWebPage({ .layoutName = "QVTopInfoView", .titleOutlet = "itemLabel", .backAction = "butAction:" })
{
}
