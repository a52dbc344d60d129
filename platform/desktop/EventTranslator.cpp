#include "platform/desktop/EventTranslator.h"

#include "platform/uikit/BackAction.h"
#include "platform/uikit/Dialog.h"
#include "platform/uikit/KeyInput.h"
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
        text(event.text.text);
        return true;
    case SDL_KEYDOWN:
        return key(event.key.keysym.sym);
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

std::shared_ptr<ui::KeyInput> EventTranslator::shownKeyInput() const
{
    auto responder = ui::Responder::firstResponder();
    auto view = std::dynamic_pointer_cast<ui::View>(responder);
    if (!view || view->window() != m_window.get())
        return nullptr;
    // Hidden or see-through as a touch finds it: not there for the person.
    for (const ui::View* v = view.get(); v; v = v->superview())
        if (v->isHidden() || v->alpha() < ui::View::kSeeThroughAlpha)
            return nullptr;
    return std::dynamic_pointer_cast<ui::KeyInput>(responder);
}

bool EventTranslator::key(int keycode)
{
    if (auto dialog = ui::Dialog::topDialogIn(*m_window))
        return dialogKey(*dialog, keycode);
    if (keycode == SDLK_ESCAPE)
        return navigateBack();
    auto input = shownKeyInput();
    if (!input)
        return false;
    switch (keycode) {
    case SDLK_BACKSPACE: input->deleteBackward(); return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: input->insertText("\n"); return true;
    case SDLK_TAB: input->insertText("\t"); return true;
    default: return false;
    }
}

bool EventTranslator::dialogKey(ui::Dialog& dialog, int keycode)
{
    int button = ui::Dialog::kNoButton;
    if (keycode == SDLK_RETURN || keycode == SDLK_KP_ENTER)
        button = dialog.defaultButtonIndex();
    else if (keycode == SDLK_ESCAPE)
        button = dialog.cancelButtonIndex();
    if (button == ui::Dialog::kNoButton)
        return false;
    dialog.clickButtonAtIndex(button);
    return true;
}

void EventTranslator::text(const char* utf8)
{
    // Typing under a dialog goes nowhere, as its keys are its own.
    if (ui::Dialog::topDialogIn(*m_window))
        return;
    if (auto input = shownKeyInput())
        input->insertText(utf8);
}

bool EventTranslator::navigateBack() { return ui::performBackAction(*m_window); }

}  // namespace desktop
