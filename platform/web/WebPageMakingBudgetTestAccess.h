#pragma once
// What the tests read and set of a page's making budget and the program
// does not; only tests include it. Where a making stops, and the hook at each
// look at its work, are set beside the budget's count, in
// WebPageMakingBudget.cpp.

#include "platform/web/WebPageMakingBudget.h"

#include <cstdint>

namespace ui {

class WebPageMakingBudgetTestAccess {
public:
    // Whether the scope threw (past one of its bounds, or stopped).
    static bool gaveUp(const WebPageMakingBudget& budget) { return budget.m_gaveUp; }
    // The `n`th allocation from now on this thread where a making may stop
    // stops it, as its stop flag set just then would (0: none). One at a
    // time, every place a making may stop.
    static void stopAtAllocation(std::int64_t n);
    // Called at each look at a making's work, on its thread (a test slows
    // makings so, as a busy machine would); null for none.
    static void setWorkLookedAt(void (*hook)());
    // Whether the making on this thread, if any, was given up (its stop
    // flag set): a hook that holds it may then let it go on.
    static bool currentMakingStopped()
    {
        const WebPageMakingBudget* budget = WebPageMakingBudget::current();
        return budget && budget->m_stop && budget->m_stop->load();
    }
};

}  // namespace ui
