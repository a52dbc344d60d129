#include "platform/net/URL.h"

#include "platform/foundation/Text.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>

namespace net {

namespace {

using Handle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0)
{
    char* text = nullptr;
    if (curl_url_get(url, which, &text, flags) != CURLUE_OK || !text)
        return std::nullopt;
    std::string value(text);
    curl_free(text);
    return value;
}

// Blanks and controls, and bytes that are no text: such a URL would break
// whatever shows, logs or stores it.
bool hasForbiddenCharacter(std::string_view text)
{
    for (unsigned char c : text) {
        if (c <= 0x20 || c == 0x7F)
            return true;
    }
    return !ns::isValidUtf8(text);
}

}  // namespace

std::optional<URL> URL::fromString(std::string_view text)
{
    return parse(text, nullptr);
}

std::optional<URL> URL::resolve(std::string_view reference, const URL& base)
{
    return parse(reference, &base);
}

int URL::effectivePort() const
{
    if (m_port)
        return *m_port;
    return m_scheme == "https" ? 443 : m_scheme == "http" ? 80 : 0;
}

std::optional<URL> URL::parse(std::string_view text, const URL* base)
{
    if (text.empty() || hasForbiddenCharacter(text))
        return std::nullopt;
    Handle handle(curl_url(), curl_url_cleanup);
    if (!handle)
        return std::nullopt;
    const unsigned flags = CURLU_NON_SUPPORT_SCHEME | CURLU_NO_AUTHORITY;
    if (base && curl_url_set(handle.get(), CURLUPART_URL, base->m_text.c_str(), flags) != CURLUE_OK)
        return std::nullopt;
    // With a base in the handle, setting a reference resolves it.
    std::string owned(text);
    if (curl_url_set(handle.get(), CURLUPART_URL, owned.c_str(), flags) != CURLUE_OK)
        return std::nullopt;

    URL url;
    url.m_scheme = part(handle.get(), CURLUPART_SCHEME).value_or("");
    url.m_host = part(handle.get(), CURLUPART_HOST).value_or("");
    if ((url.m_scheme == "http" || url.m_scheme == "https") && url.m_host.empty())
        return std::nullopt;
    if (auto port = part(handle.get(), CURLUPART_PORT))
        url.m_port = static_cast<int>(std::strtol(port->c_str(), nullptr, 10));  // the library checked it: 0 to 65535
    url.m_user = part(handle.get(), CURLUPART_USER).value_or("");
    url.m_password = part(handle.get(), CURLUPART_PASSWORD).value_or("");
    url.m_path = part(handle.get(), CURLUPART_PATH).value_or("");
    url.m_query = part(handle.get(), CURLUPART_QUERY);
    url.m_fragment = part(handle.get(), CURLUPART_FRAGMENT);
    // A URL keeps the text it was made from; a resolved one takes the
    // library's composed form.
    url.m_text = base ? part(handle.get(), CURLUPART_URL).value_or(owned) : owned;
    // Resolving can decode an escape into a byte no URL holds ("%AD" in a
    // host): such a form would not read again.
    if (base && hasForbiddenCharacter(url.m_text))
        return std::nullopt;
    return url;
}

}  // namespace net
