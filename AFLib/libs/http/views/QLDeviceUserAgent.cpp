/*
 * Builds the device's user agent by appending model, system version and screen scale, with two
 * decimals, to QLHTTPRequestSerializer's application text.
 */
#include "AFLib/libs/http/views/QLDeviceUserAgent.h"

#include "AFLib/libs/http/QLHTTPRequestSerializer.h"
#include "platform/foundation/Format.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Screen.h"

std::string QLDeviceUserAgent::text()
{
    ui::Device device = ui::Device::current();
    return QLHTTPRequestSerializer::applicationUserAgent()
        + ns::format(" (%@; iOS %@; Scale/%0.2f)", device.model(), device.systemVersion(), ui::Screen::main().scale());
}
