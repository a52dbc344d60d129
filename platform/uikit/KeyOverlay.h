#pragma once
// A view that covers the window and takes its keys while it shows, as a
// desktop dialog does: Escape cancels it, Return presses its default where
// it has one, typing goes only to a field of its own (one being edited
// takes Return too, as a multi-line editor's line break), and nothing
// beneath it gets a key. Of several, the front-most in drawing order takes
// them. A busy cover has neither cancel nor default: every key stops at it.

#include "platform/uikit/View.h"

#include <memory>

namespace ui {

class KeyOverlay : public View {
public:
    // The front-most one shown in the window (none hidden or see-through
    // on its way up, none in a screen that presented another), if any.
    static std::shared_ptr<KeyOverlay> frontmostIn(const Window& window);

    // Escape: what its cancel (its close control) does. False when it has
    // no way to cancel.
    virtual bool cancelByKey() { return false; }
    // Return: presses its default. False when it has none.
    virtual bool pressDefaultByKey() { return false; }

protected:
    using View::View;
};

}  // namespace ui
