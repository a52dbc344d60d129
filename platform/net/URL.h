#pragma once
// An absolute URL: the text as given and its components. Components are
// returned as they appear in the text (percent escapes are kept).

#include <optional>
#include <string>
#include <string_view>

namespace net {

class URL {
public:
    // nullopt when the text is not an absolute URL (a scheme, and a host for
    // http and https) or holds characters a URL cannot (spaces, controls,
    // bytes that are not UTF-8).
    static std::optional<URL> fromString(std::string_view text);
    // The reference resolved against `base` as RFC 3986 says ("list" against
    // "http://h/api/" is "http://h/api/list"); nullopt when it cannot be.
    static std::optional<URL> resolve(std::string_view reference, const URL& base);

    const std::string& absoluteString() const { return m_text; }
    const std::string& scheme() const { return m_scheme; }  // lower case
    const std::string& host() const { return m_host; }
    std::optional<int> port() const { return m_port; }
    // The port that a connection uses: the given one, else the scheme's.
    int effectivePort() const;
    const std::string& user() const { return m_user; }
    const std::string& password() const { return m_password; }
    const std::string& path() const { return m_path; }          // "/" at least for http(s)
    const std::optional<std::string>& query() const { return m_query; }        // without "?"
    const std::optional<std::string>& fragment() const { return m_fragment; }  // without "#"

    bool operator==(const URL& other) const { return m_text == other.m_text; }

private:
    URL() = default;
    static std::optional<URL> parse(std::string_view text, const URL* base);

    std::string m_text;
    std::string m_scheme;
    std::string m_host;
    std::optional<int> m_port;
    std::string m_user;
    std::string m_password;
    std::string m_path;
    std::optional<std::string> m_query;
    std::optional<std::string> m_fragment;
};

}  // namespace net
