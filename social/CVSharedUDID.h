#pragma once
// The sharing client's view of the device identifier shared by every
// participating program (SharedUDID): the same storage and answer, with an
// in-process copy of its own that only its own setOptOut clears. The first
// call should come from the main thread.

#include "platform/foundation/Error.h"
#include "platform/foundation/ValueFwd.h"

#include <string>

namespace ui {
class Pasteboard;
}

class CVSharedUDID {
public:
    static std::string value();
    // The error says how the value was obtained: code 0, 1 (opted out, 40
    // zeros) or 2 (the local copy differs from the most common slot value).
    static std::string valueWithError(ns::ErrorOut error);
    static void setOptOut(bool optOut);

    static std::string generateFreshSharedUDID();
    static ns::Value getDictFromPasteboard(const ui::Pasteboard& slot);
    static bool setDict(const ns::Value& dict, ui::Pasteboard& slot);
};
