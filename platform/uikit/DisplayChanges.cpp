#include "platform/uikit/DisplayChanges.h"

#include "platform/foundation/MainThread.h"

namespace ui {

namespace {

struct State {
    std::uint64_t count { 0 };
    bool pending { true };  // nothing has been drawn yet
    std::function<void()> observer;
};

State& state()
{
    static State s;
    return s;
}

}  // namespace

void DisplayChanges::note()
{
    ns::requireMainThread();
    State& s = state();
    ++s.count;
    if (s.pending)
        return;
    s.pending = true;
    if (s.observer)
        s.observer();
}

std::uint64_t DisplayChanges::count()
{
    return state().count;
}

bool DisplayChanges::isPending()
{
    return state().pending;
}

void DisplayChanges::markDisplayed()
{
    ns::requireMainThread();
    state().pending = false;
}

void DisplayChanges::setObserver(std::function<void()> observer)
{
    ns::requireMainThread();
    state().observer = std::move(observer);
}

}  // namespace ui
