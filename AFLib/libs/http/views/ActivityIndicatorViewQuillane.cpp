/*
 * Ties a spinner to an operation by handing QLOperationStateBinding one callback that starts the
 * animation and one that stops it.
 */
#include "AFLib/libs/http/views/ActivityIndicatorViewQuillane.h"

#include "AFLib/libs/http/views/QLOperationStateBinding.h"

void ActivityIndicatorViewQuillane::setAnimatingWithStateOfOperation(const std::shared_ptr<ui::ActivityIndicatorView>& view,
                                                                     const std::shared_ptr<QLURLConnectionOperation>& operation)
{
    // Held weakly by both callbacks, so the binding does not keep a discarded spinner alive.
    std::weak_ptr<ui::ActivityIndicatorView> weak = view;
    QLOperationStateBinding::bind(
        view, operation,
        [weak] {
            if (auto spinner = weak.lock())
                spinner->startAnimating();
        },
        [weak] {
            if (auto spinner = weak.lock())
                spinner->stopAnimating();
        });
}
