#include "social/CVSharedUDID.h"

#include "AFLib/libs/encoding/SharedUDID.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/MainThread.h"

namespace {

SharedUDID& identifier()
{
    // The first call reads the shared storage (pasteboard slots included),
    // which belongs to the main thread; later calls answer the kept value.
    [[maybe_unused]] static const bool firstCallOnMainThread = (ns::requireMainThread(), true);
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
