/*
 * Reads one expired-position record into its row's texts and judges from the two prices whether it
 * was won.
 */
#include "trading/binaryoption/M2005ReachedOrderModel.h"

#include "trading/binaryoption/M2005PositionRecord.h"

M2005ReachedOrderModel M2005ReachedOrderModel::m2005ReachedOrderModelWithDict(const ns::Value& record)
{
    using namespace M2005PositionRecord;
    M2005ReachedOrderModel model;
    model.underlyingAssetName = text(record, "code_name");
    model.position = text(record, "position_id");
    model.expirationPrice = text(record, "expiryprice");
    model.executivePrice = text(record, "price");
    model.investment = text(record, "investment");
    model.proceeds = text(record, "potentialpayout");
    // Qualified because the members time and direction hide the namespace's functions of the same
    // names here.
    model.time = M2005PositionRecord::time(record, "unixtime");
    model.expirationTime = M2005PositionRecord::time(record, "expiryunixtime");
    model.direction = M2005PositionRecord::direction(record);
    return model;
}

bool M2005ReachedOrderModel::isWon() const
{
    // The expiry price goes first: swapped, a call that rose would count as lost.
    return M2005PositionRecord::isWon(direction, expirationPrice, executivePrice);
}
