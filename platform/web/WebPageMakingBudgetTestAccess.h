#pragma once
// What the tests read and set of a page's making budget and the program
// does not; only tests include it. Where a making stops is set beside the
// budget's count, in WebPageMakingBudget.cpp.

#include "platform/web/WebPageMakingBudget.h"

#include <cstdint>

namespace ui {

class WebPageMakingBudgetTestAccess {
public:
    // Whether the scope threw (past its budget or its time, or stopped),
    // and whether for its time.
    static bool gaveUp(const WebPageMakingBudget& budget) { return budget.m_gaveUp; }
    static bool ranOutOfTime(const WebPageMakingBudget& budget) { return budget.m_outOfTime; }
    // The `n`th allocation from now on this thread where a making may stop
    // stops it, as its stop flag set just then would (0: none). One at a
    // time, every place a making may stop.
    static void stopAtAllocation(std::int64_t n);
};

}  // namespace ui
