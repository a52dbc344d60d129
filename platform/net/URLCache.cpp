/*
 * Keeps HTTP replies in memory under their URL without the fragment and decides whether a request
 * may be answered from one, must ask the server first, or has to load afresh. A load calls lookup,
 * and after a full reply mayStore and then storeCachedResponse; after a 304 it calls refresh,
 * which stores the merged reply again. The map, the recency list and the byte count change
 * together under one mutex, so the private helpers that touch them expect it to be held. The
 * header rules above the class are pure functions of the request or reply and need no lock.
 */
#include "platform/net/URLCache.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Text.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>

namespace net {

namespace {

// The directives of a Cache-Control field: lower-case name to value.
std::map<std::string, std::string> cacheDirectives(const std::optional<std::string>& field)
{
    // A directive without "=" gets an empty value, and the first of two equal names wins because
    // emplace does not overwrite. For example, `Max-Age="60", no-cache` gives max-age as 60 and
    // no-cache as empty.
    std::map<std::string, std::string> directives;
    if (!field)
        return directives;
    for (const std::string& part : ns::split(*field, ",")) {
        std::size_t equals = part.find('=');
        std::string name = ns::asciiLowercase(ns::trimCharacters(std::string_view(part).substr(0, equals), " \t"));
        std::string value = equals == std::string::npos
            ? std::string()
            : ns::trimCharacters(std::string_view(part).substr(equals + 1), " \t\"");
        if (!name.empty())
            directives.emplace(std::move(name), std::move(value));
    }
    return directives;
}

// The whole text must be a non-negative number: "", "60s", "-1" and a value too large for long
// long all give nullopt, which callers turn into 0.
std::optional<double> cacheSeconds(const std::string& text)
{
    long long seconds = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || seconds < 0)
        return std::nullopt;
    return double(seconds);
}

std::optional<double> httpDate(const std::optional<std::string>& field)
{
    if (!field)
        return std::nullopt;
    // curl_getdate gives seconds since 1970, or -1 for text it cannot read as a date.
    time_t when = curl_getdate(field->c_str(), nullptr);
    return when == -1 ? std::nullopt : std::optional(double(when));
}

bool hasValidator(const HTTPURLResponse& response)
{
    return response.valueForHTTPHeaderField("ETag") || response.valueForHTTPHeaderField("Last-Modified");
}

bool asksForRevalidation(const URLRequest& request)
{
    if (cacheDirectives(request.valueForHTTPHeaderField("Cache-Control")).contains("no-cache"))
        return true;
    auto pragma = request.valueForHTTPHeaderField("Pragma");
    return pragma && ns::contains(ns::asciiLowercase(*pragma), "no-cache");
}

// Seconds the reply may be served without asking the server: max-age, else
// Expires against the reply's Date. No guess from Last-Modified: a quote
// list must not be served stale because the server left its age unsaid.
double freshnessLifetime(const HTTPURLResponse& response, double receivedAt)
{
    auto directives = cacheDirectives(response.valueForHTTPHeaderField("Cache-Control"));
    if (directives.contains("no-cache"))
        return 0;
    // A max-age that is present but unreadable counts as 0 and does not fall through to Expires.
    if (auto maxAge = directives.find("max-age"); maxAge != directives.end())
        return cacheSeconds(maxAge->second).value_or(0);
    if (auto expires = response.valueForHTTPHeaderField("Expires")) {
        auto when = httpDate(expires);
        if (!when)
            return 0;  // an invalid date means already expired
        // Both dates come from the server, so a wrong local clock does not matter: Expires
        // 12:10:00 with Date 12:00:00 gives 600 seconds. Only a missing or unreadable Date brings
        // in the local time of receipt.
        double date = httpDate(response.valueForHTTPHeaderField("Date")).value_or(receivedAt);
        return std::max(0.0, *when - date);
    }
    return 0;
}

std::vector<std::string> varyNames(const HTTPURLResponse& response)
{
    std::vector<std::string> names;
    if (auto vary = response.valueForHTTPHeaderField("Vary")) {
        for (const std::string& part : ns::split(*vary, ",")) {
            std::string name = ns::trimCharacters(part, " \t");
            if (!name.empty())
                names.push_back(std::move(name));
        }
    }
    return names;
}

}  // namespace

URLCache& URLCache::sharedURLCache()
{
    static URLCache cache;
    return cache;
}

bool URLCache::isCacheableRequest(const URLRequest& request)
{
    // The URL test also guards keyFor, which dereferences the URL unchecked.
    if (!request.url() || request.HTTPMethod() != "GET" || request.HTTPBodyStream() || !request.HTTPBody().empty())
        return false;
    // The key holds no range, so a request for part of a body would otherwise match the entry for
    // the whole.
    if (request.valueForHTTPHeaderField("Range"))
        return false;
    return !cacheDirectives(request.valueForHTTPHeaderField("Cache-Control")).contains("no-store");
}

bool URLCache::mayStore(const URLRequest& request, const HTTPURLResponse& response)
{
    if (!isCacheableRequest(request) || response.statusCode() != 200)
        return false;
    auto directives = cacheDirectives(response.valueForHTTPHeaderField("Cache-Control"));
    if (directives.contains("no-store"))
        return false;
    // A reply to a request that carried credentials only when it says it may
    // be shared.
    if (request.valueForHTTPHeaderField("Authorization") && !directives.contains("public")
        && !directives.contains("must-revalidate") && !directives.contains("s-maxage"))
        return false;
    // "Vary: *" says that no request fields can prove a later request equal, so such a reply could
    // not be matched again.
    auto vary = varyNames(response);
    return std::find(vary.begin(), vary.end(), "*") == vary.end();
}

std::string URLCache::keyFor(const URLRequest& request)
{
    const std::string& text = request.url()->absoluteString();
    return text.substr(0, text.find('#'));
}

// The pointer stays valid only while the mutex is held, so callers copy what they need before
// letting go.
const URLCache::Entry* URLCache::find(const URLRequest& request) const
{
    if (!request.url())
        return nullptr;
    auto found = m_entries.find(keyFor(request));
    if (found == m_entries.end())
        return nullptr;
    for (const auto& [name, value] : found->second.varying) {
        // Optionals are compared, so a field absent when the reply was stored must be absent now;
        // an empty value is not the same as none.
        if (request.valueForHTTPHeaderField(name) != value)
            return nullptr;
    }
    return &found->second;
}

void URLCache::touch(const std::string& key) const
{
    auto at = std::find(m_recency.begin(), m_recency.end(), key);
    // Splicing moves the node itself, with no string copied.
    if (at != m_recency.end())
        m_recency.splice(m_recency.begin(), m_recency, at);
}

std::optional<CachedURLResponse> URLCache::cachedResponseForRequest(const URLRequest& request) const
{
    std::lock_guard lock(m_mutex);
    const Entry* entry = find(request);
    if (!entry)
        return std::nullopt;
    touch(keyFor(request));
    return entry->cached;
}

// Checks only the URL and the size; whether HTTP permits keeping the reply is for the caller to
// ask through mayStore. The default capacity of 524288 bytes admits bodies up to 26214.
void URLCache::storeCachedResponse(const CachedURLResponse& cached, const URLRequest& request)
{
    if (!request.url() || !fitsEntry(cached.data.size()))
        return;
    Entry entry { cached, ns::Clock::current().now(), {} };
    for (const std::string& name : varyNames(cached.response))
        entry.varying.emplace_back(name, request.valueForHTTPHeaderField(name));
    const std::string key = keyFor(request);
    std::lock_guard lock(m_mutex);
    // The old entry must go first: emplace would leave it in place, while its key would be listed
    // twice and both bodies counted. There is one entry per key, so a reply for other Vary values
    // replaces the earlier one.
    erase(key);
    m_usage += cached.data.size();
    m_entries.emplace(key, std::move(entry));
    m_recency.push_front(key);
    trim();
}

void URLCache::erase(const std::string& key)
{
    if (auto found = m_entries.find(key); found != m_entries.end()) {
        // The size has to be read before the map entry is destroyed. Only body bytes count towards
        // usage, not headers or keys.
        m_usage -= found->second.cached.data.size();
        m_entries.erase(found);
        m_recency.remove(key);
    }
}

void URLCache::trim()
{
    while (m_usage > m_capacity && !m_recency.empty())
        erase(std::string(m_recency.back()));  // a copy: the list entry goes too
}

void URLCache::removeCachedResponseForRequest(const URLRequest& request)
{
    if (!request.url())
        return;
    std::lock_guard lock(m_mutex);
    // Removes by key alone, even when the entry's Vary fields differ from this request's.
    erase(keyFor(request));
}

void URLCache::removeAllCachedResponses()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
    m_recency.clear();
    m_usage = 0;
}

std::size_t URLCache::currentMemoryUsage() const
{
    std::lock_guard lock(m_mutex);
    return m_usage;
}

URLCache::Lookup URLCache::lookup(const URLRequest& request) const
{
    const auto policy = request.cachePolicy();
    if (!isCacheableRequest(request) || policy == URLRequest::ReloadIgnoringLocalCacheData
        || policy == URLRequest::ReloadIgnoringLocalAndRemoteCacheData)
        return {};
    std::lock_guard lock(m_mutex);
    const Entry* entry = find(request);
    if (!entry)
        return { policy == URLRequest::ReturnCacheDataDontLoad ? Use::Unavailable : Use::Load, std::nullopt };
    touch(keyFor(request));
    const HTTPURLResponse& response = entry->cached.response;
    Use use = Use::Load;
    // These two policies accept an entry of any age, so freshness is not computed.
    if (policy == URLRequest::ReturnCacheDataElseLoad || policy == URLRequest::ReturnCacheDataDontLoad) {
        use = Use::Serve;
    } else if (policy == URLRequest::ReloadRevalidatingCacheData || asksForRevalidation(request)) {
        use = hasValidator(response) ? Use::Revalidate : Use::Load;
    } else {
        // A clock set back makes no entry younger than new.
        double age = std::max(0.0, ns::Clock::current().now() - entry->receivedAt);
        // Age is the time the reply had already spent in caches on its way. Received 30 seconds
        // ago with Age 40, it is 70 seconds old and stale under max-age 60.
        if (auto sent = response.valueForHTTPHeaderField("Age"))
            age += cacheSeconds(*sent).value_or(0);
        // The comparison is strict, so a lifetime of 0 never serves without asking.
        if (age < freshnessLifetime(response, entry->receivedAt))
            use = Use::Serve;
        else
            use = hasValidator(response) ? Use::Revalidate : Use::Load;
    }
    // The entry is copied while the lock is held, so the caller may use it after another thread
    // evicts it.
    return { use, use == Use::Load ? std::nullopt : std::optional(entry->cached) };
}

std::optional<CachedURLResponse> URLCache::refresh(const URLRequest& request, const HTTPURLResponse& notModified)
{
    std::optional<CachedURLResponse> updated;
    {
        // The inner block ends the lock before storeCachedResponse takes it again; std::mutex is
        // not recursive, so holding it across that call would deadlock.
        std::lock_guard lock(m_mutex);
        const Entry* entry = find(request);
        if (!entry)
            return std::nullopt;
        HTTPHeaderFields fields = entry->cached.response.allHeaderFields();
        // The body's own fields stay those of the kept body (a 304 carries
        // none of its own, though a server may add a default type).
        for (const auto& [name, value] : notModified.allHeaderFields().fields()) {
            // A 304 with "Content-Length: 0", for instance, must not overwrite the length of the
            // kept body.
            if (!ns::hasPrefix(ns::asciiLowercase(name), "content-"))
                fields.set(name, value);
        }
        updated = CachedURLResponse { HTTPURLResponse(
                                          entry->cached.response.url(), entry->cached.response.statusCode(), fields),
            entry->cached.data };
    }
    // Storing anew restarts the entry's age and records the Vary fields from this request.
    storeCachedResponse(*updated, request);
    return updated;
}

}  // namespace net
