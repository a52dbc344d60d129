#pragma once
// The "User-Agent" text of this device: "name/version (model; iOS system;
// Scale/2.00)". The HTTP library cannot ask the view kit for the device, so
// the application hands this text to
// QLHTTPRequestSerializer::setDefaultUserAgent at start.

#include <string>

class QLDeviceUserAgent {
public:
    static std::string text();
};
