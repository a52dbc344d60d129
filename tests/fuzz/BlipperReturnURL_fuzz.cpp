// The URL with which the Blipper app returns (any program may open our
// scheme while a sign-on waits): it is taken exactly when it begins with our
// callback scheme, then it gives exactly one outcome, a login only with a
// token and a user id, and the client waits no more; any other URL leaves
// it waiting. A parameter read from
// it is valid text.
#include "platform/foundation/Value.h"
#include "platform/uikit/Application.h"
#include "social/platforms/CVSocialBlipper.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>
#include <string>

namespace {

struct Outcomes : CVSocialBlipperDelegate {
    int count { 0 };
    bool loggedIn { false };
    void blipperDidLogIn(CVSocialBlipper&) override { ++count, loggedIn = true; }
    void blipperLogInDidCancel(CVSocialBlipper&) override { ++count; }
    void blipperLogInDidFailWithError(CVSocialBlipper&, const ns::Error* error) override
    {
        ++count;
        if (error)
            (void)error->userInfo().dump();
    }
};

}  // namespace

BRENMOOR_FUZZ_TARGET(BlipperReturnURL)
{
    std::string url(reinterpret_cast<const char*>(data), size);
    static bool once = [] {
        // The Blipper app "opens": the sign-on then waits for its answer.
        ui::Application::shared().registerURLHandler("blippersso", [](const std::string&) { return true; });
        return true;
    }();
    (void)once;

    auto outcomes = std::make_shared<Outcomes>();
    auto blipper =
        CVSocialBlipper::initWithAppKey("key", "secret", "http://h/blipper2/callback", "blipper.fuzz", outcomes);
    blipper->logIn();
    if (!blipper->ssoLoggingIn())
        std::abort();
    bool taken = blipper->handleOpenURL(url);
    if (taken != (url.rfind("blipper.fuzz", 0) == 0) || outcomes->count != (taken ? 1 : 0))
        std::abort();
    if (outcomes->loggedIn && (!blipper->accessToken() || !blipper->userID()))
        std::abort();
    // A URL not ours leaves the sign-on waiting; ours ends it.
    if (blipper->ssoLoggingIn() == taken || (taken && blipper->handleOpenURL(url)))
        std::abort();
    for (const char* name : { "uid", "access_token", "error_code" })
        if (auto value = CVSocialBlipperRequest::getParamValueFromUrl(url, name))
            (void)ns::Value(*value).dump();
    return 0;
}
