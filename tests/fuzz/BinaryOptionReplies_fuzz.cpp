#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"
#include "trading/binaryoption/M2005OrderModel.h"
#include "trading/binaryoption/M2005ReachedOrderModel.h"
#include "trading/binaryoption/M2005Service.h"

#include <cmath>
#include <cstdlib>

// Any reply of the binary-option service: a balance is a finite number or
// none, and every position record gives the texts of both kinds of row.
BRENMOOR_FUZZ_TARGET(BinaryOptionReplies)
{
    CommunityRequest::Reply reply = CommunityRequest::classify(std::string(data, data + size));
    if (std::optional<double> balance = M2005Service::balanceOf(reply); balance && !std::isfinite(*balance))
        std::abort();
    const ns::Value* msg = ns::find(reply.body, "msg");
    if (!msg || !msg->is_array())
        return 0;
    for (const ns::Value& record : *msg) {
        M2005OrderModel open = M2005OrderModel::m2005OrderModelWithDict(record);
        M2005ReachedOrderModel expired = M2005ReachedOrderModel::m2005ReachedOrderModelWithDict(record);
        expired.isWon();
        fuzzsupport::mustSerialise(
            ns::Value { open.underlyingAssetName, open.underlyingAssetCode, open.position, open.nowPrice,
                open.investment, open.time, open.expirationTime, expired.expirationPrice, expired.proceeds });
    }
    return 0;
}
