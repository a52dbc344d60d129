/*
 * Configures the strategy page to load in viewWillAppear rather than once, and opens a new booking
 * page on each tap of the booking button.
 */
#include "shell/web/EMJiaoyiCL.h"

#include "platform/uikit/NavigationController.h"
#include "shell/web/zhuanjiayuyueView.h"

EMJiaoyiCL::EMJiaoyiCL()
    : WebPageScreen({ .layoutName = "EMJiaoyiCL", .backAction = "backAction:", .loadTime = LoadTime::ViewWillAppear })
{
    bindAction("Yuyue:", [this] { Yuyue(); });
    bindAction("reNewPassword:", [] {});
}

void EMJiaoyiCL::Yuyue() { open(std::make_shared<zhuanjiayuyueView>(), "the expert booking"); }
