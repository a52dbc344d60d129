#pragma once
// What a Blipper client (CVSocialBlipper) tells about logging in and its
// token. Every operation is optional.

#include "platform/foundation/Error.h"

class CVSocialBlipper;

class CVSocialBlipperDelegate {
public:
    virtual ~CVSocialBlipperDelegate() = default;
    virtual void blipperDidLogIn(CVSocialBlipper&) { }
    virtual void blipperDidLogOut(CVSocialBlipper&) { }
    virtual void blipperLogInDidCancel(CVSocialBlipper&) { }
    // `error` is null when the Blipper app could not be opened.
    virtual void blipperLogInDidFailWithError(CVSocialBlipper&, const ns::Error* error) { }
    virtual void blipperAccessTokenInvalidOrExpired(CVSocialBlipper&, const ns::Error&) { }
};
