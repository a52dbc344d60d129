/*
 * Asks CVSharedUDID for the identifier on each call, keeping no copy.
 */
#include "social/CVProtocolData.h"

#include "social/CVSharedUDID.h"

std::string CVProtocolData::sharedUDIDString() { return CVSharedUDID::value(); }
