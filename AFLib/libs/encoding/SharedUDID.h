#pragma once
// The device identifier that every participating program of the user agrees
// on: 40 lower-case hexadecimal characters. Each program keeps its own copy in
// its user defaults and one copy in a numbered pasteboard slot
// ("org.SharedUDID.slot.0" to ".99"); a newcomer adopts the identifier found
// in most slots. Opting out is stored locally (and in the program's own slot,
// which a later start reads it from) and answers 40 zeros.
//
// The first answer is kept for the life of the object (the process, for the
// shared instance); calls from several threads wait for each other.

#include "platform/foundation/Error.h"
#include "platform/foundation/ValueFwd.h"

#include <mutex>
#include <optional>
#include <string>

namespace ns {
class UserDefaults;
}
namespace ui {
class Pasteboard;
}

class SharedUDID {
public:
    // The process's instance, over the standard user defaults.
    static SharedUDID& shared();

    // An instance over the standard user defaults, or over `defaults` (which
    // must outlive it): another program's view of the same slots.
    SharedUDID() = default;
    explicit SharedUDID(ns::UserDefaults& defaults) : m_defaults(&defaults) {}

    std::string value() { return valueWithError(nullptr); }
    // The error (domain kErrorDomain) is always set when given: code 0 for a
    // plain answer, 1 when opted out, 2 when the local copy differs from the
    // identifier seen in most slots (the local one is answered).
    std::string valueWithError(ns::ErrorOut error);
    // Stores or removes the local opt-out date and forgets the kept answer.
    void setOptOut(bool optOut);

    // A new identifier: the MD5 of a fresh UUID text in hexadecimal, then a
    // random 32-bit number as 8 hexadecimal digits.
    static std::string generateFreshSharedUDID();
    // The slot's dictionary; an empty one when it holds none.
    static ns::Value getDictFromPasteboard(const ui::Pasteboard& slot);
    static bool setDict(const ns::Value& dict, ui::Pasteboard& slot);

    static constexpr const char* kErrorDomain = "org.SharedUDID";
    static constexpr const char* kDefaultsKey = "SharedUDID";
    static constexpr const char* kIdentifierKey = "SharedUDID";
    static constexpr const char* kAppUIDKey = "SharedUDID_appUID";
    static constexpr const char* kCreatedKey = "SharedUDID_createdTS";
    static constexpr const char* kSlotKey = "SharedUDID_slot";
    static constexpr const char* kOptOutKey = "SharedUDID_optOutTS";
    static constexpr const char* kSlotPrefix = "org.SharedUDID.slot.";
    static constexpr const char* kPasteboardType = "org.SharedUDID";
    static constexpr int kSlotCount = 100;

private:
    ns::UserDefaults& defaults() const;
    static ns::Value dictFromData(const std::optional<ns::Data>& data);
    // This program's id ("SharedUDID_appUID" at the top level of the user
    // defaults), written on first use.
    static std::string applicationID(ns::UserDefaults& store, const ns::Value& local);

    ns::UserDefaults* m_defaults { nullptr };  // null: the standard store
    std::mutex m_mutex;
    std::optional<std::string> m_cache;
};
