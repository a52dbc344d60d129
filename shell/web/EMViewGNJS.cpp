/*
 * Picks the layout by resolution and names the back action.
 */
#include "shell/web/EMViewGNJS.h"

EMViewGNJS::EMViewGNJS()
    : WebPageScreen({ .layoutName = layoutByResolution("EMViewGNJS", "EMViewGNJS_iPhone"), .backAction = "backbutton:" })
{
}
