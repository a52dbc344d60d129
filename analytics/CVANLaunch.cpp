/*
 * Rebuilds an archived launch record, which has only base fields.
 */
#include "analytics/CVANLaunch.h"

std::shared_ptr<CVANLaunch> CVANLaunch::initWithCoder(ns::KeyedUnarchiver& coder)
{
    auto record = std::make_shared<CVANLaunch>(Decoding {});
    record->decodeBase(coder);
    return record;
}
