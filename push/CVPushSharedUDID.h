#pragma once
// The push client's view of the device identifier shared by every
// participating program (SharedUDID): the same storage and answer, with an
// in-process copy of its own that only its own setOptOut clears. The push
// client asks for it once on the main thread at start-up.

#include "platform/foundation/Error.h"
#include "platform/foundation/ValueFwd.h"

#include <string>

namespace ui {
class Pasteboard;
}

class CVPushSharedUDID {
public:
    static std::string value();
    static std::string valueWithError(ns::ErrorOut error);
    static void setOptOut(bool optOut);

    static std::string generateFreshSharedUDID();
    static ns::Value getDictFromPasteboard(const ui::Pasteboard& slot);
    static bool setDict(const ns::Value& dict, ui::Pasteboard& slot);
};
