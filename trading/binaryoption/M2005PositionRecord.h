#pragma once
// How the rows read a position record of the service: values as texts
// (numbers in their "%@" form, anything else empty), times as
// "yyyy/MM/dd HH:mm" in the device's zone, the direction as an integer.

#include "platform/foundation/ValueFwd.h"

#include <string>

namespace M2005PositionRecord {

std::string text(const ns::Value& record, const char* key);
// Epoch seconds of the key (read as a double); empty when it has none.
std::string time(const ns::Value& record, const char* key);
// 0 is a call (up); anything else a put.
int direction(const ns::Value& record);
// Whether a position at `price` that expired at `expiryPrice` was won: a
// call loses below, a put above; an unchanged price wins both.
bool isWon(int direction, const std::string& expiryPrice, const std::string& price);
// The direction's image: "m2005positionUp" for a call, else "m2005positionDown".
const char* directionImage(int direction);

}  // namespace M2005PositionRecord
