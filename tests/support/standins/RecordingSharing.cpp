/*
 * Turns each sharing request into a record of strings and contacts no outside service. Only
 * postSNS answers later, through the main loop; the other methods are finished once the call is
 * recorded.
 */
#include "tests/support/standins/RecordingSharing.h"

#include "platform/foundation/RunLoop.h"

void RecordingSharing::setAppKey(const std::string& appKey) { calls.record("setAppKey", { appKey }, false); }

void RecordingSharing::setMingleApp(const std::string& appId, const std::string& appSecret, const std::string& url)
{
    calls.record("setMingleApp", { appId, appSecret, url }, false);
}

void RecordingSharing::openBlipperSSO(const std::string& redirectURL)
{
    calls.record("openBlipperSSO", { redirectURL });
}

void RecordingSharing::applicationDidBecomeActive() { calls.record("applicationDidBecomeActive"); }

bool RecordingSharing::handleOpenURL(const std::string& url)
{
    // A returned URL may carry an access token: recorded, not logged.
    calls.record("handleOpenURL", { url }, false);
    return false;
}

void RecordingSharing::setShareContent(const std::string& text, const ui::Image* image)
{
    // An image is recorded only as present or absent, so tests cannot tell from the record which
    // image was passed.
    calls.record("setShareContent", { text, image ? "image" : "" });
}

void RecordingSharing::setMingleMessage(
    int messageType, const std::string& title, const std::string& sessionURL, const std::string& timelineURL)
{
    calls.record("setMingleMessage", { std::to_string(messageType), title, sessionURL, timelineURL });
}

void RecordingSharing::shareOnPlatform(const std::string& platformKey, ui::ViewController&)
{
    calls.record("shareOnPlatform", { platformKey });
}

void RecordingSharing::postSNS(const std::vector<std::string>& platformKeys, const std::string& content,
    const ui::Image* image, const std::string& urlResource, ui::ViewController&, Completion completion)
{
    std::string keys;
    // Joins the keys with commas into one argument: "a" and "b" become "a,b", and an empty list
    // gives an empty string.
    for (const auto& key : platformKeys)
        keys += (keys.empty() ? "" : ",") + key;
    calls.record("postSNS", { keys, content, image ? "image" : "", urlResource });
    // The completion runs on a later turn of the main loop, never inside postSNS, so a test must
    // run the loop to see it. The code is copied now: changing `postResponseCode` afterwards
    // affects only later posts.
    if (completion)
        ns::RunLoop::main().post([completion, code = postResponseCode] { completion(code); });
}
