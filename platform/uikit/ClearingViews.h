#pragma once
// View classes whose drawRect clears (clearRect) part of the view, as the
// charts do. Such a view draws in a transparency layer of its own, so that
// the clearing shows its superview instead of wiping it. A family of classes
// says so once, at start-up, and is believed from its first drawing on;
// other classes are learnt as they draw (View::drawOwnContent), so the first
// frame needs no layer per class.

#include <functional>

namespace ui {

class View;

struct ClearingViews {
    using Membership = std::function<bool(const View&)>;
    // Adds a family (a test of membership). Answers true, so that a file
    // can register in a static initialiser.
    static bool add(Membership isMember);
    // The class T and every class derived from it.
    template <typename T>
    static bool addFamily()
    {
        return add([](const View& view) { return dynamic_cast<const T*>(&view) != nullptr; });
    }
    static bool contains(const View& view);
};

}  // namespace ui
