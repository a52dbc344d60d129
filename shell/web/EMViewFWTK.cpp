/*
 * Picks the layout by resolution and names the back action.
 */
#include "shell/web/EMViewFWTK.h"

EMViewFWTK::EMViewFWTK()
    : WebPageScreen({ .layoutName = layoutByResolution("EMViewFWTK", "EMViewFWTK_iPhone"), .backAction = "backbutton:" })
{
}
