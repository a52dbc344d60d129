/*
 * Maps each bound to a string literal, so the caller never frees the result.
 */
#include "platform/web/WebPageStopped.h"

namespace ui {

const char* WebPageStopped::nameOf(Bound bound)
{
    switch (bound) {
    case Bound::Stopped: return "stop";
    case Bound::Memory: return "memory";
    case Bound::OtherMakings: return "other makings' memory";
    case Bound::Work: return "work";
    case Bound::Time: return "processor time";
    }
    // Reached only by a value that matches no enumerator.
    return "?";
}

}  // namespace ui
