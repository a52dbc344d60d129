/*
 * Builds a platform descriptor that starts with a login action which only declines, and makes the
 * working object behind it on demand.
 */
#include "social/CVSocialSnsPlatform.h"

#include "platform/foundation/Log.h"
#include "social/CVSocialSnsPlatformInternal.h"

CVSocialSnsPlatform::CVSocialSnsPlatform(std::string name)
    : platformName(std::move(name))
{
    loginClickHandler = [](std::shared_ptr<ui::ViewController>, std::shared_ptr<CVSocialControllerService>, bool,
                            CVSocialCompletion completion) {
        ns::log("the platform is not support login!");
        // The caller still hears that no login took place.
        if (completion) {
            CVSocialResponseEntity response;
            response.responseCode = CVSocialResponseEntity::kHandOverFailure;
            response.message = "the platform is not support login!";
            completion(response);
        }
    };
}

CVSocialSnsPlatform::~CVSocialSnsPlatform() = default;

// Made lazily because the working object is itself a CVSocialSnsPlatform: making it in the
// constructor would recurse without end. It takes this descriptor's address, not a share in it.
std::shared_ptr<CVSocialSnsPlatformInternal> CVSocialSnsPlatform::platformInternal()
{
    if (!m_platformInternal)
        m_platformInternal = std::make_shared<CVSocialSnsPlatformInternal>(*this);
    return m_platformInternal;
}
