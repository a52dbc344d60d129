#pragma once
// The base of everything that takes part in event handling: views and view
// controllers. Touches a responder does not handle go up the responder
// chain (a view's controller, else its superview), as on the platform.
//
// One responder at a time is the first responder: the text input that
// receives typed text.

#include "platform/uikit/Touch.h"

#include <memory>
#include <vector>

namespace ui {

class Responder : public std::enable_shared_from_this<Responder> {
public:
    virtual ~Responder() = default;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    virtual Responder* nextResponder() const { return nullptr; }

    // The default passes the touches to the next responder.
    virtual void touchesBegan(const std::vector<Touch>& touches);
    virtual void touchesMoved(const std::vector<Touch>& touches);
    virtual void touchesEnded(const std::vector<Touch>& touches);
    virtual void touchesCancelled(const std::vector<Touch>& touches);

    virtual bool canBecomeFirstResponder() const { return false; }
    // Asks the current first responder to resign first; false when it or
    // this one refuses.
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    static std::shared_ptr<Responder> firstResponder();

protected:
    Responder() = default;

    // Called after the change, also when editing is ended by force.
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}
};

}  // namespace ui
