/*
 * Loads remote images into a button through one helper, which cancels the slot's previous request,
 * sets the placeholder and then starts the new request. The public setters differ in the slot and
 * the ui::Button method they pass to it, and the URL overloads build a request and forward it
 * without blocks. The image and the background have separate slots keyed by button, so loading one
 * does not cancel the other, though both share a queue.
 */
#include "AFLib/libs/http/views/ButtonQuillane.h"

#include "AFLib/libs/http/views/QLImageResponseSerializer.h"
#include "AFLib/libs/http/views/QLRemoteImageLoader.h"

namespace {

QLRemoteImageLoader::Slot& imageOperations()
{
    static QLRemoteImageLoader::Slot slot;
    return slot;
}

QLRemoteImageLoader::Slot& backgroundImageOperations()
{
    static QLRemoteImageLoader::Slot slot;
    return slot;
}

using Setter = void (ui::Button::*)(const ui::Image&, unsigned);

// `set` is the button method to call, used for the placeholder as well as the loaded image, so
// both kinds of load follow the same path.
void load(QLRemoteImageLoader::Slot& slot, Setter set, const std::shared_ptr<ui::Button>& button, unsigned state,
          net::URLRequest request, const ui::Image& placeholderImage, ButtonQuillane::Success success,
          ButtonQuillane::Failure failure)
{
    // The previous load is cancelled before the placeholder goes in, so that its image does not
    // replace what the new request shows.
    QLRemoteImageLoader::cancel(slot, button.get());
    ((*button).*set)(placeholderImage, state);
    // The completion may run after the button is gone; a weak reference lets the button die and
    // the result be skipped.
    std::weak_ptr<ui::Button> weakButton = button;
    QLRemoteImageLoader::load(
        slot, button, std::move(request), QLImageResponseSerializer::serializer(), ButtonQuillane::imageRequestOperationQueue(),
        [weakButton, set, state, success](QLHTTPRequestOperation& operation, const cg::Image* image, bool current) {
            // Nothing is cached for buttons, so a superseded image is simply dropped.
            if (!current)
                return;
            // A success block takes over from the default setter and also runs when there is no
            // image, receiving an empty ui::Image. Without a block, a missing image leaves the
            // placeholder in place.
            if (success)
                success(operation.response(), image ? ui::Image(*image) : ui::Image());
            else if (auto button = weakButton.lock(); button && image)
                ((*button).*set)(ui::Image(*image), state);
        },
        [failure](QLHTTPRequestOperation&, const ns::Error& error, bool current) {
            if (current && failure)
                failure(error);
        });
}

}  // namespace

void ButtonQuillane::setImageForState(const std::shared_ptr<ui::Button>& button, unsigned state, const net::URL& url,
                                      const ui::Image& placeholderImage)
{
    setImageForState(button, state, QLRemoteImageLoader::imageRequestWithURL(url), placeholderImage, nullptr, nullptr);
}

void ButtonQuillane::setImageForState(const std::shared_ptr<ui::Button>& button, unsigned state, net::URLRequest request,
                                      const ui::Image& placeholderImage, Success success, Failure failure)
{
    load(imageOperations(), &ui::Button::setImage, button, state, std::move(request), placeholderImage, std::move(success),
         std::move(failure));
}

void ButtonQuillane::setBackgroundImageForState(const std::shared_ptr<ui::Button>& button, unsigned state, const net::URL& url,
                                                const ui::Image& placeholderImage)
{
    setBackgroundImageForState(button, state, QLRemoteImageLoader::imageRequestWithURL(url), placeholderImage, nullptr, nullptr);
}

void ButtonQuillane::setBackgroundImageForState(const std::shared_ptr<ui::Button>& button, unsigned state,
                                                net::URLRequest request, const ui::Image& placeholderImage, Success success,
                                                Failure failure)
{
    load(backgroundImageOperations(), &ui::Button::setBackgroundImage, button, state, std::move(request), placeholderImage,
         std::move(success), std::move(failure));
}

void ButtonQuillane::cancelImageRequestOperation(const ui::Button& button)
{
    QLRemoteImageLoader::cancel(imageOperations(), &button);
}

void ButtonQuillane::cancelBackgroundImageRequestOperation(const ui::Button& button)
{
    QLRemoteImageLoader::cancel(backgroundImageOperations(), &button);
}

QLOperationQueue& ButtonQuillane::imageRequestOperationQueue()
{
    static QLOperationQueue queue;
    return queue;
}
