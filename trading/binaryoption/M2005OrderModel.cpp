/*
 * Turns one open-position record into the texts and direction its row shows; a key that is absent,
 * or neither text nor number, leaves its text empty.
 */
#include "trading/binaryoption/M2005OrderModel.h"

#include "trading/binaryoption/M2005PositionRecord.h"

M2005OrderModel M2005OrderModel::m2005OrderModelWithDict(const ns::Value& record)
{
    using namespace M2005PositionRecord;
    M2005OrderModel model;
    model.underlyingAssetName = text(record, "code_name");
    model.underlyingAssetCode = text(record, "code");
    model.position = text(record, "position_id");
    model.nowPrice = text(record, "price");
    // Both start from the same price; pushes later change only the cell's label, not this model.
    model.executivePrice = model.nowPrice;
    model.investment = text(record, "investment");
    model.time = M2005PositionRecord::time(record, "unixtime");
    model.expirationTime = M2005PositionRecord::time(record, "expiryunixtime");
    model.direction = M2005PositionRecord::direction(record);
    return model;
}
