#include "platform/uikit/DisplayChanges.h"

#include "platform/foundation/MainThread.h"

#include <utility>

namespace ui {

namespace {

struct State {
    std::uint64_t count { 0 };
    bool pending { true };  // nothing has been drawn yet
    DirtyRegion dirty = [] {
        DirtyRegion all;
        all.addEverything();
        return all;
    }();
    bool taken { false };  // a frame is being drawn from the taken region
    std::function<void()> observer;
};

State& state()
{
    static State s;
    return s;
}

// The caller checked the thread, so the message names it.
void changed()
{
    State& s = state();
    ++s.count;
    if (s.pending)
        return;
    s.pending = true;
    if (s.observer)
        s.observer();
}

}  // namespace

void DisplayChanges::note()
{
    ns::requireMainThread();
    changed();
    state().dirty.addEverything();
}

void DisplayChanges::noteArea(const Rect& inWindow)
{
    ns::requireMainThread();
    changed();
    state().dirty.add(inWindow);
}

void DisplayChanges::noteWithoutArea()
{
    ns::requireMainThread();
    changed();
}

std::uint64_t DisplayChanges::count()
{
    return state().count;
}

bool DisplayChanges::isPending()
{
    return state().pending;
}

DirtyRegion DisplayChanges::takeDirtyRegion()
{
    ns::requireMainThread();
    state().taken = true;
    return std::exchange(state().dirty, DirtyRegion());
}

void DisplayChanges::markDisplayed()
{
    ns::requireMainThread();
    State& s = state();
    // A frame drawn without taking the region showed all of it.
    if (!s.taken)
        s.dirty.clear();
    s.taken = false;
    s.pending = false;
    if (!s.dirty.isEmpty() && s.observer) {
        s.pending = true;
        s.observer();
    }
}

void DisplayChanges::setObserver(std::function<void()> observer)
{
    ns::requireMainThread();
    state().observer = std::move(observer);
}

}  // namespace ui
