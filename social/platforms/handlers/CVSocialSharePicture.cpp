/*
 * Turns a share's picture, be it decoded, raw or behind a link, into bytes, with nullopt wherever
 * there is none; isPictureLink tells whether a resource has an address for fetch.
 */
#include "social/platforms/handlers/CVSocialSharePicture.h"

#include "platform/graphics/JpegEncoder.h"
#include "platform/net/URL.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLRequest.h"
#include "social/CVCache.h"
#include "social/CVImageLoader.h"

// Only a decoded image is encoded, as JPEG; raw data keeps its own format.
std::optional<ns::Data> CVSocialSharePicture::bytesOf(const CVSocialImage& image)
{
    if (const auto* picture = std::get_if<cg::Image>(&image))
        return cg::JpegEncoder::encode(*picture, 0.9);
    if (const auto* data = std::get_if<ns::Data>(&image))
        return *data;
    return std::nullopt;
}

bool CVSocialSharePicture::isPictureLink(const std::shared_ptr<CVSocialUrlResource>& resource)
{
    return resource && resource->resourceType() == CVSocialUrlResource::CVSocialUrlResourceTypeImage && resource->url()
        && !resource->url()->empty();
}

std::optional<ns::Data> CVSocialSharePicture::fetch(const std::string& url)
{
    auto parsed = net::URL::fromString(url);
    if (!parsed)
        return std::nullopt;
    // A cached picture comes back as JPEG whatever its first format, while a download below
    // returns the server's bytes unchanged.
    if (auto cached = CVCache::currentCache()->imageForKey(CVImageLoader::cacheKeyForURL(*parsed)))
        return cg::JpegEncoder::encode(*cached, 0.9);
    net::URLRequest request(parsed, net::URLRequest::UseProtocolCachePolicy, kFetchTimeout);
    std::optional<net::HTTPURLResponse> response;
    // Blocks the calling thread until the reply or a failure. An empty body counts as no picture,
    // even with a success status.
    auto bytes = net::URLConnection::sendSynchronousRequest(request, &response);
    if (!bytes || bytes->empty() || !response || !net::HTTPURLResponse::isSuccessStatusCode(response->statusCode()))
        return std::nullopt;
    return bytes;
}
