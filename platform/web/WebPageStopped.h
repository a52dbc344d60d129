#pragma once
#include <cstdint>

namespace ui {

// Thrown out of a page's making or layout once its stop flag is set or its
// making passes a bound: from an allocation where a making may stop
// (WebPageMakingBudget.h says where). It names the bound and its count
// then: the bytes held (Memory, OtherMakings: other makings held the
// process's making memory), the steps of work (Work, Stopped) or the
// nanoseconds of processor time (Time).
struct WebPageStopped {
    enum class Bound { Stopped, Memory, OtherMakings, Work, Time };
    Bound bound { Bound::Stopped };
    std::int64_t count { 0 };
    // The bound as the log names it: "memory", "work"...
    static const char* nameOf(Bound bound);
};

}  // namespace ui
