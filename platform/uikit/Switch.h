/*
 * Holds the state and the on colour of a switch whose preferred size is fixed; drawing reads both,
 * and a touch that ends inside flips the state.
 */
#pragma once
// An on/off switch: a tap toggles it and sends ValueChanged.

#include "platform/uikit/Control.h"

namespace ui {

class Switch : public Control {
public:
    explicit Switch(Rect frame = {});

    bool isOn() const { return m_on; }
    // The change shows at the next redraw, whatever animated says, and sends no event.
    void setOn(bool on, bool animated = false);
    const Color& onTintColor() const { return m_onTintColor; }
    void setOnTintColor(const Color& color);

    // The size offered does not matter.
    Size sizeThatFits(Size) const override { return { 51, 31 }; }
    void drawRect(cg::Context& context, const Rect& rect) override;

protected:
    void endTracking(const Touch& touch, bool inside) override;

private:
    bool m_on { false };
    Color m_onTintColor { Color::fromRGB(0x4CD964) };
};

}  // namespace ui
