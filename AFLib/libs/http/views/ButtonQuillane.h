#pragma once
// Remote images for buttons: the image or the background image of a control
// state, loaded on a shared queue. A button has one image load and one
// background load at a time (not one per state): a new one cancels the
// previous, whose completion then changes nothing.

#include "AFLib/libs/http/QLHTTPRequestOperation.h"
#include "AFLib/libs/http/QLOperationQueue.h"
#include "platform/uikit/Button.h"

#include <functional>
#include <memory>
#include <optional>

class ButtonQuillane {
public:
    using Success = std::function<void(const std::optional<net::HTTPURLResponse>& response, const ui::Image& image)>;
    // Also for a request that failed without any response.
    using Failure = std::function<void(const ns::Error& error)>;

    // Asks for "image/*". The placeholder (a null one clears the state's
    // image) shows until the image comes.
    static void setImageForState(const std::shared_ptr<ui::Button>& button, unsigned state, const net::URL& url,
                                 const ui::Image& placeholderImage = {});
    // With a success block the caller sets the image itself. Blocks run on
    // the main queue, only for the button's current request.
    static void setImageForState(const std::shared_ptr<ui::Button>& button, unsigned state, net::URLRequest request,
                                 const ui::Image& placeholderImage, Success success, Failure failure);
    static void setBackgroundImageForState(const std::shared_ptr<ui::Button>& button, unsigned state, const net::URL& url,
                                           const ui::Image& placeholderImage = {});
    static void setBackgroundImageForState(const std::shared_ptr<ui::Button>& button, unsigned state, net::URLRequest request,
                                           const ui::Image& placeholderImage, Success success, Failure failure);
    static void cancelImageRequestOperation(const ui::Button& button);
    static void cancelBackgroundImageRequestOperation(const ui::Button& button);

    static QLOperationQueue& imageRequestOperationQueue();
};
