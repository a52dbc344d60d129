#include "analytics/CVStatsCrash.h"

#include "analytics/CVStatsApp.h"

void CVStatsCrash::setCrashReportEnabled(bool enabled)
{
    CVStatsApp::shared().setPostCrashReportEnabled(enabled);
}
