/*
 * Answers with CVPushSharedUDID's identifier as the push client's own.
 */
#include "push/CVPushProtocolData.h"

#include "push/CVPushSharedUDID.h"

std::string CVPushProtocolData::sharedUDIDString() { return CVPushSharedUDID::value(); }
