/*
 * Passes touches up the responder chain until a responder handles them itself or the chain ends,
 * and keeps a single first responder for the program. Taking that role makes the current holder
 * resign first, and the keyboard is told only when text input as a whole starts or stops.
 */
#include "platform/uikit/Responder.h"

#include "platform/uikit/KeyInput.h"
#include "platform/uikit/Keyboard.h"

namespace ui {

namespace {
// Events are handled on the main thread only, so this needs no lock.
std::weak_ptr<Responder> g_firstResponder;
// Set while one text input hands the keyboard straight to another: the
// keyboard stays up.
bool g_keyboardHandOver = false;

// A null responder casts to null, so having no first responder counts as taking no keys.
bool takesKeys(const Responder* responder) { return dynamic_cast<const KeyInput*>(responder) != nullptr; }
}

void Responder::touchesBegan(const std::vector<Touch>& touches)
{
    if (Responder* next = nextResponder())
        next->touchesBegan(touches);
}

void Responder::touchesMoved(const std::vector<Touch>& touches)
{
    if (Responder* next = nextResponder())
        next->touchesMoved(touches);
}

void Responder::touchesEnded(const std::vector<Touch>& touches)
{
    if (Responder* next = nextResponder())
        next->touchesEnded(touches);
}

void Responder::touchesCancelled(const std::vector<Touch>& touches)
{
    if (Responder* next = nextResponder())
        next->touchesCancelled(touches);
}

bool Responder::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    auto current = g_firstResponder.lock();
    // Read before the holder resigns: between two text inputs the hand-over flag holds back
    // inputDidEnd, and this holds back inputDidBegin.
    const bool keyboardWasUp = takesKeys(current.get());
    if (current) {
        g_keyboardHandOver = takesKeys(this);
        const bool resigned = current->resignFirstResponder();
        g_keyboardHandOver = false;
        if (!resigned)
            return false;
    }
    // The weak reference does not keep the responder alive; one that is destroyed simply stops
    // being first.
    g_firstResponder = weak_from_this();
    didBecomeFirstResponder();
    if (takesKeys(this) && !keyboardWasUp)
        Keyboard::inputDidBegin();
    return true;
}

bool Responder::resignFirstResponder()
{
    if (isFirstResponder()) {
        // Cleared before the callback, so isFirstResponder is already false there.
        g_firstResponder.reset();
        didResignFirstResponder();
        if (takesKeys(this) && !g_keyboardHandOver)
            Keyboard::inputDidEnd();
    }
    return true;
}

bool Responder::isFirstResponder() const
{
    auto current = g_firstResponder.lock();
    return current && current.get() == this;
}

std::shared_ptr<Responder> Responder::firstResponder()
{
    return g_firstResponder.lock();
}

}  // namespace ui
