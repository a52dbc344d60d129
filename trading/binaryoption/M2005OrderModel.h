#pragma once
// An open position as its row shows it.

#include "platform/foundation/ValueFwd.h"

#include <string>

struct M2005OrderModel {
    std::string underlyingAssetName;  // code_name
    std::string underlyingAssetCode;  // code, matched against the pushed quotes
    std::string position;  // position_id
    std::string nowPrice;  // price
    std::string executivePrice;  // price
    std::string investment;
    std::string time;  // unixtime, "yyyy/MM/dd HH:mm"
    std::string expirationTime;  // expiryunixtime, the same
    int direction { 0 };  // 0 call, else put

    static M2005OrderModel m2005OrderModelWithDict(const ns::Value& record);
};
