/*
 * Waits for an operation's finish notification, then turns its error, if there is one, into a
 * title and a message and shows them in an alert. The short overload only supplies a localized
 * dismiss title and forwards to the long one, which registers the observer. That observer removes
 * itself when it runs, so a call is good for one finish.
 */
#include "AFLib/libs/http/views/AlertViewQuillane.h"

#include "AFLib/libs/http/QLHTTPRequestOperation.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

std::string localized(const char* text)
{
    return ns::Bundle::main().localizedString(text, {}, "Quillane");
}

std::string userInfoText(const ns::Error& error, const char* key)
{
    return ns::stringForKey(error.userInfo(), key);
}

// (title, message)
std::pair<std::string, std::string> titleAndMessage(const ns::Error& error)
{
    std::string description = userInfoText(error, ns::Error::kDescriptionKey);
    std::string suggestion = userInfoText(error, ns::Error::kRecoverySuggestionKey);
    std::string reason = userInfoText(error, ns::Error::kFailureReasonKey);
    // With a second text the description moves up to the title, and the suggestion wins over the
    // reason. Description "Offline" and reason "No route", without a suggestion, give the title
    // "Offline" and the message "No route".
    if (!description.empty() && (!suggestion.empty() || !reason.empty()))
        return { description, suggestion.empty() ? reason : suggestion };
    if (!description.empty())
        return { localized("Error"), description };
    // Without a description, the domain and code are shown even if a suggestion or reason exists.
    return { localized("Error"), ns::format(localized("%@ Error: %ld"), error.domain(), error.code()) };
}

}  // namespace

void AlertViewQuillane::showAlertViewForRequestOperationWithErrorOnCompletion(const std::shared_ptr<QLURLConnectionOperation>& operation,
                                                                              std::weak_ptr<ui::AlertViewDelegate> delegate)
{
    showAlertViewForRequestOperationWithErrorOnCompletion(operation, std::move(delegate), localized("Dismiss"), {});
}

void AlertViewQuillane::showAlertViewForRequestOperationWithErrorOnCompletion(const std::shared_ptr<QLURLConnectionOperation>& operation,
                                                                              std::weak_ptr<ui::AlertViewDelegate> delegate,
                                                                              std::string cancelButtonTitle,
                                                                              std::vector<std::string> otherButtonTitles)
{
    auto& center = ns::NotificationCenter::defaultCenter();
    // Shared on the heap because the block needs the token to unregister itself, but the token's
    // value is only known once addObserver returns.
    auto token = std::make_shared<ns::ObserverToken>();
    std::weak_ptr<QLURLConnectionOperation> weak = operation;
    if (otherButtonTitles.size() > 1)
        otherButtonTitles.resize(1);
    *token = center.addObserver(
        QLURLConnectionOperation::kDidFinishNotification, operation.get(),
        [token, weak, delegate, cancelButtonTitle, otherButtonTitles](const ns::Notification&) {
            // Comes before the early returns, so an operation that ends without an error leaves no
            // observer behind either.
            ns::NotificationCenter::defaultCenter().removeObserver(*token);
            auto finished = weak.lock();
            if (!finished)
                return;
            // A reply the serializer refuses is a failure too, whether or not
            // the completion has asked the serializer yet.
            if (auto http = std::dynamic_pointer_cast<QLHTTPRequestOperation>(finished))
                http->responseObject();
            auto error = finished->error();
            if (!error)
                return;
            auto [title, message] = titleAndMessage(*error);
            auto alert = std::make_shared<ui::AlertView>(title, message, delegate, cancelButtonTitle, otherButtonTitles);
            alert->show();
        });
}
