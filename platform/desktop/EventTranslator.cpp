#include "platform/desktop/EventTranslator.h"

#include "platform/uikit/BackAction.h"
#include "platform/uikit/KeyInput.h"
#include "platform/uikit/KeyOverlay.h"
#include "platform/uikit/Responder.h"
#include "platform/uikit/Window.h"

#include <SDL.h>

namespace desktop {

EventTranslator::EventTranslator(std::shared_ptr<ui::Window> window, const ContentFit& fit)
    : m_window(std::move(window))
    , m_fit(fit)
{
}

bool EventTranslator::handle(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN: {
        if (event.button.button != SDL_BUTTON_LEFT)
            return false;
        ui::Point at = toPoints(event.button.x, event.button.y);
        // A bar beside the screen is no part of it.
        if (!insideWindow(at))
            return false;
        pressed(at);
        return true;
    }
    case SDL_MOUSEMOTION: {
        ui::Point at = toPoints(event.motion.x, event.motion.y);
        m_pointerX = at.x;
        m_pointerY = at.y;
        if (!m_touching)
            return false;
        // While a button is held the pointer is captured: a position
        // outside the screen is the finger leaving it.
        if (!insideWindow(at))
            cancel();
        else
            moved(at);
        return true;
    }
    case SDL_MOUSEBUTTONUP:
        if (event.button.button != SDL_BUTTON_LEFT || !m_touching)
            return false;
        released(toPoints(event.button.x, event.button.y));
        return true;
    case SDL_MOUSEWHEEL: {
        // A finger that does not move would be a tap; over a bar there is
        // nothing to drag.
        if (m_touching || (event.wheel.x == 0 && event.wheel.y == 0) || !insideWindow({ m_pointerX, m_pointerY }))
            return false;
        double direction = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
        wheel(event.wheel.x * direction, event.wheel.y * direction);
        return true;
    }
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_LEAVE && m_touching) {
            cancel();
            return true;
        }
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && m_touching) {
            cancel();
            return true;
        }
        return false;
    case SDL_TEXTINPUT:
        if (m_droppingText)
            return false;
        text(event.text.text);
        return true;
    case SDL_KEYDOWN:
        return keyDown(event.key.keysym.sym, event.key.repeat != 0);
    case SDL_KEYUP:
        m_heldKeys.erase(event.key.keysym.sym);
        m_droppingText = false;
        return false;
    default:
        return false;
    }
}

ui::Point EventTranslator::toPoints(int x, int y) const { return m_fit.toPoints({ double(x), double(y) }); }

bool EventTranslator::insideWindow(ui::Point points) const
{
    ui::Rect bounds = m_window->bounds();
    return points.x >= 0 && points.y >= 0 && points.x < bounds.width() && points.y < bounds.height();
}

void EventTranslator::pressed(ui::Point points)
{
    m_touching = true;
    m_window->touchDown(points);
}

void EventTranslator::moved(ui::Point points) { m_window->touchMove(points); }

void EventTranslator::released(ui::Point points)
{
    m_touching = false;
    m_window->touchUp(points);
}

void EventTranslator::cancel()
{
    m_touching = false;
    m_window->touchCancel();
}

void EventTranslator::wheel(double stepsX, double stepsY)
{
    // Turning the wheel away from the user shows what is above: the finger
    // pulls the content down.
    ui::Point from { m_pointerX, m_pointerY };
    ui::Point to { from.x - stepsX * kPointsPerWheelStep, from.y + stepsY * kPointsPerWheelStep };
    m_window->drag(from, to, 4);
}

std::shared_ptr<ui::KeyInput> EventTranslator::shownKeyInput(const ui::View* overlay) const
{
    auto responder = ui::Responder::firstResponder();
    auto view = std::dynamic_pointer_cast<ui::View>(responder);
    if (!view || view->window() != m_window.get())
        return nullptr;
    if (overlay && !view->isDescendantOf(*overlay))
        return nullptr;
    // Hidden or see-through as a touch finds it: not there for the person.
    for (const ui::View* v = view.get(); v; v = v->superview())
        if (v->isHidden() || v->alpha() < ui::View::kSeeThroughAlpha)
            return nullptr;
    return std::dynamic_pointer_cast<ui::KeyInput>(responder);
}

bool EventTranslator::keyDown(int keycode, bool repeat)
{
    auto overlay = ui::KeyOverlay::frontmostIn(*m_window);
    m_droppingText = false;
    if (!repeat) {
        m_heldKeys[keycode] = { overlay, overlay != nullptr, false };
        return key(keycode, overlay);
    }
    // A repeat goes where its press went, while that is still on top: a
    // Return that closed an alert must not reach the field beneath it.
    auto held = m_heldKeys.find(keycode);
    if (held != m_heldKeys.end() && !held->second.dropped) {
        bool samePlace = held->second.onOverlay ? overlay && held->second.overlay.lock() == overlay : !overlay;
        if (samePlace)
            return key(keycode, overlay);
        held->second.dropped = true;
    }
    m_droppingText = true;
    return false;
}

bool EventTranslator::key(int keycode, const std::shared_ptr<ui::KeyOverlay>& overlay)
{
    if (keycode == SDLK_ESCAPE)
        return overlay ? overlay->cancelByKey() : navigateBack();
    auto input = shownKeyInput(overlay.get());
    switch (keycode) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        // An overlay's own field being edited takes its Return as any key.
        if (!input)
            return overlay && overlay->pressDefaultByKey();
        input->insertText("\n");
        return true;
    case SDLK_BACKSPACE:
        if (input)
            input->deleteBackward();
        return input != nullptr;
    case SDLK_TAB:
        if (input)
            input->insertText("\t");
        return input != nullptr;
    default: return false;
    }
}

void EventTranslator::text(const char* utf8)
{
    // Under an overlay only a field of its own takes typing.
    if (auto input = shownKeyInput(ui::KeyOverlay::frontmostIn(*m_window).get()))
        input->insertText(utf8);
}

bool EventTranslator::navigateBack() { return ui::performBackAction(*m_window); }

}  // namespace desktop
