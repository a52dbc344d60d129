#include "social/CVSharedUDID.h"

#include "AFLib/libs/encoding/SharedUDID.h"
#include "platform/foundation/Value.h"

namespace {

SharedUDID& identifier()
{
    static SharedUDID instance;  // its own kept value, over the common storage
    return instance;
}

}  // namespace

std::string CVSharedUDID::value() { return identifier().value(); }
std::string CVSharedUDID::valueWithError(ns::ErrorOut error) { return identifier().valueWithError(error); }
void CVSharedUDID::setOptOut(bool optOut) { identifier().setOptOut(optOut); }
std::string CVSharedUDID::generateFreshSharedUDID() { return SharedUDID::generateFreshSharedUDID(); }
ns::Value CVSharedUDID::getDictFromPasteboard(const ui::Pasteboard& slot) { return SharedUDID::getDictFromPasteboard(slot); }
bool CVSharedUDID::setDict(const ns::Value& dict, ui::Pasteboard& slot) { return SharedUDID::setDict(dict, slot); }
