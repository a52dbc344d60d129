#pragma once
// What a platform handler that hands a login or a share over to another
// application answers. Every operation is optional: the defaults decline.

#include "social/CVSocialResponseEntity.h"

#include <memory>
#include <string>

namespace ui {
class ViewController;
}

class CVSocialSnsHandlerDelegate {
public:
    virtual ~CVSocialSnsHandlerDelegate() = default;

    // A URL with which the other application came back; true when consumed.
    virtual bool handleOpenURL(const std::string& /*url*/) { return false; }
    // The platform's client application is there and can log in.
    virtual bool isClientInstall(const std::string& /*platformName*/) { return false; }
    // Logs in through the client application; the completion hears the
    // outcome exactly once.
    virtual void loginWithController(std::shared_ptr<ui::ViewController> /*presenter*/, CVSocialCompletion completion,
        const std::string& /*snsName*/)
    {
        CVSocialResponseEntity response;
        response.responseCode = CVSocialResponseEntity::kHandOverFailure;
        response.message = "post sns info fail!";
        if (completion)
            completion(response);
    }
    // The application declares the URL scheme the client returns to.
    virtual bool checkUrlSchema() { return false; }
    virtual bool needAuthorize() { return false; }
};
