/*
 * Checks a resource's type in one place: the factory and the two-argument setter both go through
 * the one-argument setter, which alone writes the type.
 */
#include "social/CVSocialUrlResource.h"

#include "social/CVUtils.h"

std::shared_ptr<CVSocialUrlResource> CVSocialUrlResource::initWithSnsResourceType(int type, std::string url)
{
    auto resource = std::make_shared<CVSocialUrlResource>();
    resource->setResourceType(type);
    if (type == 0)
        return nullptr;
    resource->m_url = std::move(url);
    return resource;
}

void CVSocialUrlResource::setResourceType(int type)
{
    if (type >= 0 && type <= 3) {
        m_resourceType = type;
        return;
    }
    m_resourceType = 0;
    CVUtils::outLog("you must set the resourceType in CVSocialUrlResourceTypeImage,CVSocialUrlResourceTypeVideo,"
                    "CVSocialUrlResourceTypeMusic");
}

void CVSocialUrlResource::setResourceType(int type, std::optional<std::string> url)
{
    setResourceType(type);
    // Tests the stored type, so passing 9 leaves an earlier URL in place instead of clearing it.
    if (m_resourceType != 0)
        m_url = std::move(url);
}
