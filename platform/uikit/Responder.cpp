#include "platform/uikit/Responder.h"

namespace ui {

namespace {
// Events are handled on the main thread only, so this needs no lock.
std::weak_ptr<Responder> g_firstResponder;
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
    if (auto current = g_firstResponder.lock(); current && !current->resignFirstResponder())
        return false;
    g_firstResponder = weak_from_this();
    didBecomeFirstResponder();
    return true;
}

bool Responder::resignFirstResponder()
{
    if (isFirstResponder()) {
        g_firstResponder.reset();
        didResignFirstResponder();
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
