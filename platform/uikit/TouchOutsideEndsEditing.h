#pragma once
// A form whose keyboard goes when the user touches the screen outside its
// fields: a ViewController that also implements this ends all editing in
// its view when a touch begins there that no field or control takes (the
// background, a label, an image), as the platform's forms do by hand.

namespace ui {

class TouchOutsideEndsEditing {
public:
    virtual ~TouchOutsideEndsEditing() = default;
};

}  // namespace ui
