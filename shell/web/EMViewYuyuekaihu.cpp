/*
 * Picks the layout by resolution and leaves other options at defaults.
 */
#include "shell/web/EMViewYuyuekaihu.h"

EMViewYuyuekaihu::EMViewYuyuekaihu()
    : WebPageScreen({ .layoutName = layoutByResolution("EMViewYuyuekaihu", "EMViewYuyuekaihu_iPhone4") })
{
}
