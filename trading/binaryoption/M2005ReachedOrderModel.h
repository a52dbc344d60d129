#pragma once
// An expired position as its row shows it.

#include "platform/foundation/ValueFwd.h"

#include <string>

struct M2005ReachedOrderModel {
    std::string underlyingAssetName;  // code_name
    std::string position;  // position_id
    std::string expirationPrice;  // expiryprice
    std::string executivePrice;  // price
    std::string investment;
    std::string proceeds;  // potentialpayout
    std::string time;  // unixtime, "yyyy/MM/dd HH:mm"
    std::string expirationTime;  // expiryunixtime, the same
    int direction { 0 };  // 0 call, else put

    static M2005ReachedOrderModel m2005ReachedOrderModelWithDict(const ns::Value& record);
    bool isWon() const;
};
