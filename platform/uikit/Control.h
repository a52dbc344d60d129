#pragma once
// The base of controls: enabled, selected and highlighted states, touch
// tracking, and target-actions per control event. A tap that ends inside
// (with the platform's generous margin) sends TouchUpInside.

#include "platform/uikit/View.h"

#include <functional>
#include <memory>
#include <vector>

namespace ui {

class Control : public View {
public:
    enum Event : unsigned {
        TouchDown = 1 << 0,
        TouchDownRepeat = 1 << 1,
        TouchDragInside = 1 << 2,
        TouchDragOutside = 1 << 3,
        TouchDragEnter = 1 << 4,
        TouchDragExit = 1 << 5,
        TouchUpInside = 1 << 6,
        TouchUpOutside = 1 << 7,
        TouchCancel = 1 << 8,
        ValueChanged = 1 << 12,
        EditingDidBegin = 1 << 16,
        EditingChanged = 1 << 17,
        EditingDidEnd = 1 << 18,
        EditingDidEndOnExit = 1 << 19,
        AllTouchEvents = 0x0FFF,
        AllEditingEvents = 0xF0000,
        AllEvents = 0xFFFFFFFF,
    };
    // Bits of a control's state; per-state values fall back to Normal.
    enum State : unsigned { Normal = 0, Highlighted = 1 << 0, Disabled = 1 << 1, Selected = 1 << 2 };

    using Action = std::function<void(Control& sender)>;

    explicit Control(Rect frame = {});

    void addAction(Action action, unsigned events);
    void addAction(std::function<void()> action, unsigned events);
    // A method of an object that may go away first: then nothing is called.
    template <typename T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*method)(Control&), unsigned events)
    {
        std::weak_ptr<T> weak = target;
        addAction(Action([weak, method](Control& sender) {
            if (auto t = weak.lock())
                ((*t).*method)(sender);
        }),
            events);
    }
    void removeActions(unsigned events = AllEvents);
    unsigned allControlEvents() const;
    void sendActionsForControlEvents(unsigned events);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    unsigned state() const;

    bool isTracking() const { return m_tracking; }
    bool isTouchInside() const { return m_touchInside; }

    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;

    // How far outside its bounds a finger may go and still count as inside.
    static constexpr double kTouchMargin = 70;

protected:
    virtual void stateDidChange() { setNeedsDisplay(); }
    // A tap or drag ended on the control, before TouchUpInside is sent:
    // switches toggle, segmented controls pick a segment.
    virtual void endTracking(const Touch& touch, bool inside) {}
    virtual void beginTracking(const Touch& touch) {}

private:
    bool isInside(const Touch& touch) const;

    struct Target {
        unsigned events;
        Action action;
    };
    std::vector<Target> m_targets;
    bool m_enabled { true };
    bool m_selected { false };
    bool m_highlighted { false };
    bool m_tracking { false };
    bool m_touchInside { false };
};

}  // namespace ui
