#pragma once
// The sharing client's device description: the texts of the common request
// parameters (see DeviceProtocolData), with the sharing client's identifier.

#include "social/platforms/DeviceProtocolData.h"

class CVProtocolData : public DeviceProtocolData {
public:
    // CVSharedUDID's value.
    static std::string sharedUDIDString();
};
