/*
 * Hands this screen's constants to AnalystWebPage, which supplies the behaviour.
 */
#include "shell/web/QVExpertsView.h"

QVExpertsView::QVExpertsView()
    : AnalystWebPage(kLayoutName, "backAction:", "ADVERT_ANSWER", "Answer")
{
}
