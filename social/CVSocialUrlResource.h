#pragma once
// A link to a picture, video or music that a share carries instead of the
// picture itself. Type 0 means no resource.

#include <memory>
#include <optional>
#include <string>

class CVSocialUrlResource {
public:
    enum Type : int {
        CVSocialUrlResourceTypeNone = 0,
        CVSocialUrlResourceTypeImage = 1,
        CVSocialUrlResourceTypeVideo = 2,
        CVSocialUrlResourceTypeMusic = 3
    };

    // None for type 0; a larger unknown type keeps the URL with type 0.
    static std::shared_ptr<CVSocialUrlResource> initWithSnsResourceType(int type, std::string url);
    CVSocialUrlResource() = default;

    int resourceType() const { return m_resourceType; }
    const std::optional<std::string>& url() const { return m_url; }
    void setUrl(std::optional<std::string> url) { m_url = std::move(url); }
    // 0 to 3 are kept; anything else becomes 0 (logged).
    void setResourceType(int type);
    // The URL is kept only when the type is not 0 afterwards.
    void setResourceType(int type, std::optional<std::string> url);

private:
    int m_resourceType { 0 };
    std::optional<std::string> m_url;
};
