#include "platform/net/URLConnection.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/InFlight.h"
#include "platform/foundation/Text.h"
#include "platform/net/CurlEngine.h"
#include "platform/net/HTTPCookieStorage.h"
#include "platform/net/URLCache.h"
#include "platform/net/URLError.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace net {

namespace {

// HTTP's token characters: what a method name may hold.
bool isToken(std::string_view text)
{
    if (text.empty())
        return false;
    for (unsigned char c : text) {
        if (!(std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c)))
            return false;
    }
    return true;
}

// A field that would split the request (line breaks, NUL) cannot be sent.
bool isSendable(const std::string& name, const std::string& value)
{
    auto clean = [](const std::string& s) { return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos; };
    return isToken(name) && clean(value);
}

// Where a credential was asked for: it goes only back there.
std::string protectionSpace(const URL& url)
{
    return url.scheme() + "://" + url.host() + ":" + std::to_string(url.effectivePort());
}

bool isRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

int effectivePort(const URL& url)
{
    return url.port().value_or(url.scheme() == "https" ? 443 : 80);
}

bool isSameOrigin(const URL& a, const URL& b)
{
    return a.scheme() == b.scheme() && ns::asciiLowercase(a.host()) == ns::asciiLowercase(b.host())
        && effectivePort(a) == effectivePort(b);
}

URLError::Code codeFor(CURLcode code)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return URLError::TimedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return URLError::CannotFindHost;
    case CURLE_COULDNT_CONNECT: return URLError::CannotConnectToHost;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING: return URLError::NetworkConnectionLost;
    case CURLE_PEER_FAILED_VERIFICATION: return URLError::ServerCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR: return URLError::SecureConnectionFailed;
    case CURLE_URL_MALFORMAT: return URLError::BadURL;
    case CURLE_UNSUPPORTED_PROTOCOL: return URLError::UnsupportedURL;
    case CURLE_WEIRD_SERVER_REPLY: return URLError::BadServerResponse;
    case CURLE_BAD_CONTENT_ENCODING: return URLError::CannotDecodeContentData;
    case CURLE_READ_ERROR: return URLError::RequestBodyStreamExhausted;
    case CURLE_ABORTED_BY_CALLBACK: return URLError::Cancelled;
    default: return URLError::Unknown;
    }
}

// The host:port map of the configuration, for libcurl.
curl_slist* connectToList()
{
    curl_slist* list = nullptr;
    std::optional<ns::Value> entries = ns::Configuration::shared().value("net.connectTo");
    if (!entries || !entries->is_array())
        return nullptr;
    for (const ns::Value& entry : *entries) {
        if (entry.is_string())
            list = curl_slist_append(list, entry.get_ref<const std::string&>().c_str());
    }
    return list;
}

}  // namespace

// The state of one load, touched only on the engine's loop thread (except
// the cancelled flag, which any thread may raise).
class URLConnection::Transfer final : public CurlEngine::Transfer, public std::enable_shared_from_this<Transfer> {
public:
    Transfer(URLRequest request, std::weak_ptr<URLConnectionDelegate> delegate)
        : m_delegate(std::move(delegate))
        , m_request(std::move(request))
    {
    }

    ~Transfer() override { release(); }

    void* easyHandle() const override { return m_easy; }

    void setLoop(ns::RunLoop& loop, CurlEngine* engine = nullptr)
    {
        std::lock_guard lock(m_engineMutex);
        if (m_loop)
            return;
        m_loop = &loop;
        m_engine = engine;
    }

    void start(std::shared_ptr<URLConnection> owner)
    {
        // Unscheduled: the starting thread's loop.
        setLoop(ns::RunLoop::current());
        onLoop([self = shared_from_this(), owner = std::move(owner), inFlight = ns::InFlight()]() mutable {
            if (self->m_started || self->m_cancelled)
                return;
            self->m_started = true;
            self->m_owner = std::move(owner);
            self->m_inFlight = std::move(inFlight);
            if (!self->m_engine)
                return self->fail(URLError::make(URLError::Unknown, self->urlString(),
                                                 "The connection's run loop has no engine: it is neither the main loop nor "
                                                 "its thread's own loop."));
            self->begin();
        });
    }

    void cancel()
    {
        m_cancelled = true;
        onLoop([self = shared_from_this()] {
            if (self->m_engine)
                self->m_engine->remove(*self);
            self->ended();
            self->m_owner.reset();
            self->m_inFlight.reset();
        });
    }

    void resumeReceiving()
    {
        onLoop([self = shared_from_this()] {
            if (!self->m_paused || self->m_cancelled)
                return;
            if (self->m_cacheOffset) {
                self->m_paused = false;
                return self->deliverCachedBody();
            }
            if (!self->m_engine)
                return;
            self->m_paused = false;
            self->m_engine->unpause(*self, self->m_sendPaused ? CURLPAUSE_SEND : CURLPAUSE_CONT);
        });
    }

    // The engine's thread is ending: the connection lets go of itself, and
    // later calls find no loop to run on.
    void transferAbandoned() override
    {
        m_cancelled = true;
        {
            std::lock_guard lock(m_engineMutex);
            m_loop = nullptr;
            m_engine = nullptr;
        }
        m_owner.reset();
        m_inFlight.reset();
    }

    void transferDone(int curlCode) override
    {
        if (m_cancelled) {
            ended();
            m_owner.reset();
            m_inFlight.reset();
            return;
        }
        auto code = static_cast<CURLcode>(curlCode);
        if (code == CURLE_OK && m_authRetry) {
            load();
            return;
        }
        if (code == CURLE_OK && m_redirect) {
            if (++m_redirects > kMaxRedirects)
                return fail(URLError::make(URLError::HTTPTooManyRedirects, urlString()));
            m_request = std::move(*m_redirect);
            m_cached.reset();  // a conditional request is for the first server only
            load();
            return;
        }
        if (code != CURLE_OK)
            return fail(errorFor(code));
        if (m_cacheOffset) {
            // A 304 confirmed the kept reply: its body follows.
            deliverCachedBody();
            return;
        }
        offerToCache();
        finishLoading();
    }

private:
    // Runs `task` on the loop's thread outside any libcurl call: at once when
    // that is where the caller is, else posted. The engine is looked up
    // there, on the loop's own thread. Nothing runs once the loop is gone.
    void onLoop(std::function<void()> task)
    {
        std::unique_lock lock(m_engineMutex);
        if (!m_loop)
            return;
        if (m_loop->isCurrent()) {
            if (!m_engine && CurlEngine::hasEngineFor(*m_loop))
                m_engine = &CurlEngine::forLoop(*m_loop);
            if (!m_engine || !m_engine->insideCurl()) {
                lock.unlock();
                task();
                return;
            }
        }
        m_loop->post([self = shared_from_this(), task = std::move(task)] {
            {
                std::lock_guard lock(self->m_engineMutex);
                if (!self->m_loop)
                    return;
                if (!self->m_engine && CurlEngine::hasEngineFor(*self->m_loop))
                    self->m_engine = &CurlEngine::forLoop(*self->m_loop);
            }
            task();
        });
    }

    std::string urlString() const { return m_request.url() ? m_request.url()->absoluteString() : std::string(); }

    // ---- the response cache -------------------------------------------------------

    // The first load of a request: from the cache when its policy and the
    // kept entry allow, else over the network (conditionally for a stale
    // entry that can be revalidated).
    void begin()
    {
        if (URLCache::isCacheableRequest(m_request)) {
            m_cacheRequest = m_request;
            URLCache::Lookup lookup = URLCache::sharedURLCache().lookup(m_request);
            switch (lookup.use) {
            case URLCache::Use::Serve:
                m_cached = std::move(lookup.entry);
                // Never inside start(): the caller hears of the reply later,
                // as it would from the network.
                loop()->post([self = shared_from_this()] { self->serveCached(); });
                return;
            case URLCache::Use::Unavailable: return fail(URLError::make(URLError::ResourceUnavailable, urlString()));
            case URLCache::Use::Revalidate: m_cached = std::move(lookup.entry); break;
            case URLCache::Use::Load: break;
            }
        }
        load();
    }

    ns::RunLoop* loop()
    {
        std::lock_guard lock(m_engineMutex);
        return m_loop;
    }

    // The delegate went away while the kept reply was delivered: the
    // connection lets go of itself (a cancel does that on its own).
    void abandonCachedDelivery()
    {
        if (m_cancelled)
            return;
        m_cancelled = true;
        ended();
        m_owner.reset();
        m_inFlight.reset();
    }

    void serveCached()
    {
        auto connection = m_owner;
        auto delegate = m_delegate.lock();
        if (m_cancelled || !delegate || !connection)
            return abandonCachedDelivery();
        m_responseDelivered = true;
        delegate->didReceiveResponse(*connection, m_cached->response);
        if (!m_cancelled)
            deliverCachedBody();
    }

    // The kept body from where the delegate stopped taking it; m_cacheOffset
    // is one past the bytes delivered, so non-zero while it is delivered.
    void deliverCachedBody()
    {
        if (!m_cacheOffset)
            m_cacheOffset = 1;
        const ns::Data& body = m_cached->data;
        while (m_cacheOffset - 1 < body.size()) {
            auto connection = m_owner;
            auto delegate = m_delegate.lock();
            if (m_cancelled || !delegate || !connection)
                return abandonCachedDelivery();
            std::size_t at = m_cacheOffset - 1;
            std::size_t offered = body.size() - at;
            std::size_t taken = std::min(offered, delegate->didReceiveData(*connection, { body.data() + at, offered }));
            if (m_cancelled)
                return;
            m_cacheOffset += taken;
            if (taken < offered) {
                m_paused = true;  // resumeReceiving goes on
                return;
            }
        }
        finishLoading();
    }

    // A reply the cache may keep goes there as the delegate answers.
    void offerToCache()
    {
        if (!m_storeResponse)
            return;
        auto connection = m_owner;
        auto delegate = m_delegate.lock();
        if (!delegate || !connection)
            return;
        CachedURLResponse proposed { std::move(*m_storeResponse), std::move(m_storeBody) };
        m_storeResponse.reset();
        if (auto kept = delegate->willCacheResponse(*connection, proposed))
            URLCache::sharedURLCache().storeCachedResponse(*kept, *m_cacheRequest);
    }

    void finishLoading()
    {
        ended();
        auto connection = m_owner;
        auto delegate = m_delegate.lock();
        m_owner.reset();
        if (delegate && connection && !m_cancelled)
            delegate->didFinishLoading(*connection);
        m_inFlight.reset();  // after the delegate has handed the reply on
    }

    // Sets up and adds a transfer for the current request.
    void load()
    {
        resetExchange();
        if (auto error = configure())
            return fail(*error);
        if (!m_engine->add(shared_from_this()))
            fail(URLError::make(URLError::Unknown, urlString()));
    }

    void resetExchange()
    {
        m_status = 0;
        m_fields = {};
        m_inHeaderBlock = false;
        m_responseDelivered = false;
        m_redirect.reset();
        m_skip = 0;
        m_paused = false;
        stopPacing();
        m_bytesSent = 0;
        m_bodyOffset = 0;
        m_trustChecked = false;
        m_trustPolicyName.reset();
        m_trustRefusal.reset();
        m_authRetry = false;
        m_authRefusal = false;
        m_streamError.reset();
        m_redirectRefusal.reset();
        m_errorText[0] = '\0';
        m_setCookies.clear();
        m_storeResponse.reset();
        m_storeBody.clear();
    }

    // The load is over: later calls have nothing to do on the loop, which
    // need not outlive the connection from now on.
    void ended()
    {
        std::lock_guard lock(m_engineMutex);
        m_loop = nullptr;
    }

    void fail(const ns::Error& error)
    {
        ended();
        auto connection = m_owner;
        auto delegate = m_delegate.lock();
        m_owner.reset();
        if (delegate && connection && !m_cancelled)
            delegate->didFailWithError(*connection, error);
        m_inFlight.reset();
    }

    ns::Error errorFor(CURLcode code) const
    {
        if (m_trustRefusal)
            return URLError::make(*m_trustRefusal, urlString());
        if (m_authRefusal)
            return URLError::make(URLError::UserCancelledAuthentication, urlString());
        if (m_streamError)
            return *m_streamError;
        if (m_redirectRefusal)
            return *m_redirectRefusal;
        return URLError::make(codeFor(code), urlString(), m_errorText);
    }

    // The easy handle for m_request; an error when it cannot be sent.
    std::optional<ns::Error> configure()
    {
        if (!m_request.url())
            return URLError::make(URLError::BadURL);
        const URL& url = *m_request.url();
        if (url.scheme() != "http" && url.scheme() != "https")
            return URLError::make(URLError::UnsupportedURL, url.absoluteString());
        if (!isToken(m_request.HTTPMethod()))
            return URLError::make(URLError::BadURL, url.absoluteString(), "The request method is not a valid token.");

        if (m_easy)
            curl_easy_reset(m_easy);
        else
            m_easy = curl_easy_init();
        freeLists();
        if (!m_easy)
            return URLError::make(URLError::Unknown, url.absoluteString());

        CURL* easy = m_easy;
        curl_easy_setopt(easy, CURLOPT_URL, url.absoluteString().c_str());
        curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects are ours to follow, after asking the delegate; proxies
        // from the environment are not used.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorText);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onData);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        // Fewer, larger deliveries: each one costs the delegate a lock and a
        // post to the main queue.
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 64L * 1024);

        // The time-out is how long the connection may make no progress.
        double timeout =
            m_request.timeoutInterval() > 0 ? m_request.timeoutInterval() : URLRequest::defaultTimeoutInterval();
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout * 1000));
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(std::ceil(timeout))));

        if ((m_connectTo = connectToList()))
            curl_easy_setopt(easy, CURLOPT_CONNECT_TO, m_connectTo);
        configureMethodAndBody();
        configureHeaders();
        configureCredential(url);
        if (url.scheme() == "https" && !configureTrust())
            return URLError::make(URLError::SecureConnectionFailed, url.absoluteString());
        return std::nullopt;
    }

    void configureMethodAndBody()
    {
        const std::string& method = m_request.HTTPMethod();
        m_bodyStream = m_request.HTTPBodyStream();
        bool hasBody = m_bodyStream || !m_request.HTTPBody().empty();
        if (!hasBody) {
            if (method == "GET")
                curl_easy_setopt(m_easy, CURLOPT_HTTPGET, 1L);
            else if (method == "HEAD")
                curl_easy_setopt(m_easy, CURLOPT_NOBODY, 1L);
            else if (method == "POST")
                curl_easy_setopt(m_easy, CURLOPT_POSTFIELDS, "");
            else
                curl_easy_setopt(m_easy, CURLOPT_CUSTOMREQUEST, method.c_str());
            return;
        }
        curl_easy_setopt(m_easy, CURLOPT_POST, 1L);
        if (method != "POST")
            curl_easy_setopt(m_easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        curl_easy_setopt(m_easy, CURLOPT_READFUNCTION, &Transfer::onReadBody);
        curl_easy_setopt(m_easy, CURLOPT_READDATA, this);
        // libcurl rewinds the body when it sends it again on a fresh
        // connection (a kept-alive one that the server had closed).
        curl_easy_setopt(m_easy, CURLOPT_SEEKFUNCTION, &Transfer::onSeekBody);
        curl_easy_setopt(m_easy, CURLOPT_SEEKDATA, this);
        if (m_bodyStream) {
            // A stream's length is what the request declares; without one the
            // body goes chunked.
            m_bodyExpected = -1;
            if (auto length = m_request.valueForHTTPHeaderField("Content-Length")) {
                long long value = -1;
                auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), value);
                if (error == std::errc() && end == length->data() + length->size() && value >= 0)
                    m_bodyExpected = value;
            }
            m_bodyStream->open();
        } else {
            m_bodyExpected = static_cast<long long>(m_request.HTTPBody().size());
        }
        curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_bodyExpected));
    }

    void configureHeaders()
    {
        for (const auto& [name, value] : m_request.allHTTPHeaderFields().fields()) {
            // libcurl sets the length from the body it sends.
            if (!isSendable(name, value) || ns::asciiLowercase(name) == "content-length")
                continue;
            std::string line = value.empty() ? name + ";" : name + ": " + value;
            m_headerList = curl_slist_append(m_headerList, line.c_str());
        }
        if (m_request.HTTPShouldHandleCookies() && !m_request.valueForHTTPHeaderField("Cookie")) {
            if (auto cookies = HTTPCookieStorage::sharedHTTPCookieStorage().cookieHeaderForURL(*m_request.url()))
                m_headerList = curl_slist_append(m_headerList, ("Cookie: " + *cookies).c_str());
        }
        // A stale kept reply is asked for only if it changed.
        if (m_cached) {
            const HTTPURLResponse& kept = m_cached->response;
            if (auto etag = kept.valueForHTTPHeaderField("ETag");
                etag && !m_request.valueForHTTPHeaderField("If-None-Match"))
                m_headerList = curl_slist_append(m_headerList, ("If-None-Match: " + *etag).c_str());
            if (auto modified = kept.valueForHTTPHeaderField("Last-Modified");
                modified && !m_request.valueForHTTPHeaderField("If-Modified-Since"))
                m_headerList = curl_slist_append(m_headerList, ("If-Modified-Since: " + *modified).c_str());
        }
        // No waiting for "100 Continue" before a large body.
        m_headerList = curl_slist_append(m_headerList, "Expect:");
        curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headerList);
    }

    // A credential the delegate gave for a 401 goes with every later request
    // of this load to the same server, and nowhere else.
    void configureCredential(const URL& url)
    {
        if (!m_credential || protectionSpace(url) != m_credentialSpace)
            return;
        curl_easy_setopt(m_easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(m_easy, CURLOPT_USERNAME, m_credential->user().c_str());
        curl_easy_setopt(m_easy, CURLOPT_PASSWORD, m_credential->password().c_str());
    }

    // The chain the server presents goes to the delegate's challenge instead
    // of libcurl's own checks, and no session is resumed without it. A
    // connection is reused only by requests whose delegates judge by the same
    // named policy (the pool of that name; libcurl matches host and port):
    // the judgement made when it was opened is theirs too. Without a name,
    // a fresh connection each time, kept by no one.
    bool configureTrust()
    {
        bool configured = curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYPEER, 0L) == CURLE_OK
            && curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYHOST, 0L) == CURLE_OK
            && curl_easy_setopt(m_easy, CURLOPT_SSL_CTX_FUNCTION, &Transfer::onSSLContext) == CURLE_OK
            && curl_easy_setopt(m_easy, CURLOPT_SSL_CTX_DATA, this) == CURLE_OK
            && curl_easy_setopt(m_easy, CURLOPT_SSL_SESSIONID_CACHE, 0L) == CURLE_OK;
        if (!configured)
            return false;
        auto delegate = m_delegate.lock();
        m_trustPolicyName = delegate && m_owner ? delegate->serverTrustPolicyName(*m_owner) : std::nullopt;
        if (m_trustPolicyName)
            return curl_easy_setopt(m_easy, CURLOPT_SHARE, m_engine->poolFor("trust:" + *m_trustPolicyName)) == CURLE_OK;
        return curl_easy_setopt(m_easy, CURLOPT_FRESH_CONNECT, 1L) == CURLE_OK
            && curl_easy_setopt(m_easy, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK;
    }

    // A reused connection was judged when it was opened, by the same named
    // policy (see configureTrust).
    bool onJudgedConnection() const
    {
        long opened = -1;
        return m_trustPolicyName && curl_easy_getinfo(m_easy, CURLINFO_NUM_CONNECTS, &opened) == CURLE_OK && opened == 0;
    }

    // ---- libcurl callbacks (loop thread, inside libcurl) ----------------------

    static size_t onHeader(char* bytes, size_t size, size_t count, void* self)
    {
        return static_cast<Transfer*>(self)->header(std::string_view(bytes, size * count)) ? size * count : 0;
    }

    bool header(std::string_view line)
    {
        if (m_cancelled)
            return false;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        if (line.starts_with("HTTP/")) {
            std::size_t space = line.find(' ');
            long status = 0;
            if (space != std::string_view::npos)
                std::from_chars(line.data() + space + 1, line.data() + line.size(), status);
            m_status = status;
            m_fields = {};
            m_setCookies.clear();
            m_inHeaderBlock = true;
            return true;
        }
        if (!m_inHeaderBlock || m_responseDelivered || m_redirect || m_authRetry)
            return true;  // trailers, or a redirect's or a refused reply's leftovers
        if (!line.empty()) {
            std::size_t colon = line.find(':');
            if (colon != std::string_view::npos) {
                std::string name = ns::trimWhitespace(line.substr(0, colon));
                std::string value = ns::trimWhitespace(line.substr(colon + 1));
                // Each cookie on its own: joined with ", " they could not be
                // told apart from the commas of their dates.
                if (ns::asciiLowercase(name) == "set-cookie")
                    m_setCookies.push_back(value);
                m_fields.add(name, value);
            }
            return true;
        }
        m_inHeaderBlock = false;
        if (m_status < 200)
            return true;  // "100 Continue" and other interim replies
        return headersComplete();
    }

    bool headersComplete()
    {
        // An https reply must have passed the delegate's judgement.
        if (m_request.url()->scheme() == "https" && !m_trustChecked && !onJudgedConnection()) {
            m_trustRefusal = URLError::ServerCertificateUntrusted;
            return false;
        }
        HTTPURLResponse response(*m_request.url(), m_status, m_fields);
        auto connection = m_owner;
        auto delegate = m_delegate.lock();
        if (!delegate || !connection) {
            m_cancelled = true;
            return false;
        }
        // Redirects and refusals set cookies too (a login's 302 above all).
        if (m_request.HTTPShouldHandleCookies() && !m_setCookies.empty())
            HTTPCookieStorage::sharedHTTPCookieStorage().setCookiesFromResponse(m_setCookies, *m_request.url());
        if (m_cached && m_status == 304) {
            if (auto refreshed = URLCache::sharedURLCache().refresh(*m_cacheRequest, response))
                m_cached = std::move(refreshed);
            m_cacheOffset = 1;  // transferDone delivers the kept body
            m_responseDelivered = true;
            delegate->didReceiveResponse(*connection, m_cached->response);
            return !m_cancelled;
        }
        if (m_status == 401) {
            if (auto answer = authenticate(response, *delegate, *connection))
                return *answer;
        }
        if (isRedirect(m_status)) {
            if (auto next = redirectRequest(response, *delegate, *connection)) {
                // What was sent over https (a password, a cookie) is never
                // sent again in the clear.
                if (m_request.url()->scheme() == "https" && next->url()->scheme() == "http") {
                    m_redirectRefusal = URLError::make(URLError::SecureConnectionRequired, urlString(),
                                                       "A redirect from https to " + next->url()->absoluteString() + " was refused.");
                    return false;
                }
                m_redirect = delegate->willSendRequest(*connection, std::move(*next), response);
                if (m_cancelled)
                    return false;
                if (m_redirect)
                    return true;
            }
        }
        // Only what the first request was answered with, never a reply that
        // a credential bought.
        if (m_cacheRequest && m_redirects == 0 && !m_credential && URLCache::mayStore(*m_cacheRequest, response))
            m_storeResponse = response;
        m_responseDelivered = true;
        delegate->didReceiveResponse(*connection, response);
        return !m_cancelled;
    }

    // A 401 asking for Basic credentials is a challenge for the delegate:
    // the header callback's answer, or nullopt to deliver the reply. A body
    // stream cannot be sent twice, so its request gets the reply.
    std::optional<bool> authenticate(const HTTPURLResponse& response, URLConnectionDelegate& delegate, URLConnection& connection)
    {
        auto realm = AuthenticationChallenge::basicRealm(response);
        if (!realm || m_request.HTTPBodyStream() || m_authFailures > kMaxRedirects)
            return std::nullopt;
        const URL& url = *m_request.url();
        bool sentCredential = m_credential && protectionSpace(url) == m_credentialSpace;
        AuthenticationChallenge challenge(url.host(), url.effectivePort(), *realm, sentCredential ? m_authFailures : 0, response);
        delegate.willSendRequestForAuthenticationChallenge(connection, challenge);
        if (m_cancelled)
            return false;
        switch (challenge.disposition()) {
        case AuthenticationChallenge::Disposition::UseCredential:
            if (!challenge.credential())
                return std::nullopt;
            m_credential = challenge.credential();
            m_credentialSpace = protectionSpace(url);
            ++m_authFailures;
            m_authRetry = true;  // transferDone sends the request again
            return true;
        case AuthenticationChallenge::Disposition::Cancel:
            m_authRefusal = true;
            return false;
        default:
            return std::nullopt;
        }
    }

    std::optional<URLRequest> redirectRequest(const HTTPURLResponse& response, URLConnectionDelegate& delegate,
                                              URLConnection& connection) const
    {
        auto location = response.valueForHTTPHeaderField("Location");
        if (!location)
            return std::nullopt;
        auto target = URL::resolve(*location, *m_request.url());
        if (!target || (target->scheme() != "http" && target->scheme() != "https"))
            return std::nullopt;
        URLRequest next = m_request;
        next.setURL(*target);
        // Credentials are for the origin they were given to.
        if (!isSameOrigin(*m_request.url(), *target)) {
            for (const char* field : { "Authorization", "Proxy-Authorization", "Cookie" })
                next.setValue(std::nullopt, field);
        }
        long status = response.statusCode();
        if ((status == 303 && next.HTTPMethod() != "HEAD") || ((status == 301 || status == 302) && next.HTTPMethod() == "POST")) {
            next.setHTTPMethod("GET");
            next.setHTTPBody({});
            next.setValue(std::nullopt, "Content-Type");
            next.setValue(std::nullopt, "Content-Length");
        } else if (next.HTTPBodyStream()) {
            // A stream read once cannot be sent again: the delegate may
            // give a fresh one.
            auto stream = delegate.needNewBodyStream(connection, next);
            if (!stream)
                return std::nullopt;
            next.setHTTPBodyStream(std::move(stream));
        }
        return next;
    }

    static size_t onData(char* bytes, size_t size, size_t count, void* self)
    {
        return static_cast<Transfer*>(self)->data(reinterpret_cast<const std::uint8_t*>(bytes), size * count);
    }

    size_t data(const std::uint8_t* bytes, size_t size)
    {
        if (m_cancelled)
            return 0;
        if (m_redirect || m_authRetry)
            return size;  // the body of a redirect that is followed, or of a 401 answered
        if (!m_responseDelivered)
            return 0;
        if (m_cacheOffset)
            return size;  // a 304's body, if any: the kept one is delivered
        // After a pause libcurl delivers the kept bytes again; those the
        // delegate took before are skipped.
        std::size_t skipped = std::min(m_skip, size);
        m_skip -= skipped;
        if (skipped == size)
            return size;
        auto connection = m_owner;
        auto delegate = m_delegate.lock();
        if (!delegate || !connection) {
            m_cancelled = true;
            return 0;
        }
        std::size_t offered = size - skipped;
        std::size_t taken = delegate->didReceiveData(*connection, { bytes + skipped, offered });
        if (m_cancelled)
            return 0;
        if (m_storeResponse) {
            std::size_t kept = std::min(taken, offered);
            m_storeBody.insert(m_storeBody.end(), bytes + skipped, bytes + skipped + kept);
            if (!URLCache::sharedURLCache().fitsEntry(m_storeBody.size())) {
                m_storeResponse.reset();
                m_storeBody = {};
            }
        }
        if (taken >= offered)
            return size;
        m_paused = true;
        m_skip = skipped + taken;
        return CURL_WRITEFUNC_PAUSE;
    }

    static size_t onReadBody(char* buffer, size_t size, size_t count, void* self)
    {
        return static_cast<Transfer*>(self)->readBody(reinterpret_cast<std::uint8_t*>(buffer), size * count);
    }

    size_t readBody(std::uint8_t* buffer, size_t capacity)
    {
        if (m_cancelled)
            return CURL_READFUNC_ABORT;
        if (m_bodyStream) {
            // A paced body's next bytes are not due yet: the transfer waits on
            // a timer of the loop, which serves the other transfers meanwhile.
            if (double due = m_bodyStream->nextReadTime(); due > ns::Clock::current().monotonic()) {
                pauseSendingUntil(due);
                return CURL_READFUNC_PAUSE;
            }
            long n = m_bodyStream->read(buffer, capacity);
            if (n < 0) {
                m_streamError = m_bodyStream->streamError().value_or(URLError::make(URLError::RequestBodyStreamExhausted, urlString()));
                return CURL_READFUNC_ABORT;
            }
            m_bodyOffset += static_cast<std::size_t>(n);
            return static_cast<size_t>(n);
        }
        const ns::Data& body = m_request.HTTPBody();
        std::size_t n = std::min(capacity, body.size() - m_bodyOffset);
        std::memcpy(buffer, body.data() + m_bodyOffset, n);
        m_bodyOffset += n;
        return n;
    }

    void pauseSendingUntil(double due)
    {
        stopPacing();
        m_sendPaused = true;
        m_sendResumeTimer = m_engine->loop().addTimer(due, 0, [weak = weak_from_this()] {
            auto self = weak.lock();
            if (!self || !self->m_sendPaused || self->m_cancelled || !self->m_engine)
                return;
            self->m_sendPaused = false;
            self->m_sendResumeTimer = 0;
            self->m_engine->unpause(*self, self->m_paused ? CURLPAUSE_RECV : CURLPAUSE_CONT);
        });
    }

    void stopPacing()
    {
        if (m_sendResumeTimer && m_engine)
            m_engine->loop().cancelTimer(m_sendResumeTimer);
        m_sendResumeTimer = 0;
        m_sendPaused = false;
    }

    static int onSeekBody(void* self, curl_off_t offset, int origin)
    {
        return static_cast<Transfer*>(self)->seekBody(offset, origin);
    }

    // Only a body held in memory can be sent again; a stream is read once.
    int seekBody(curl_off_t offset, int origin)
    {
        if (m_bodyStream || origin != SEEK_SET || offset < 0 || static_cast<std::size_t>(offset) > m_request.HTTPBody().size())
            return CURL_SEEKFUNC_CANTSEEK;
        m_bodyOffset = static_cast<std::size_t>(offset);
        return CURL_SEEKFUNC_OK;
    }

    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
    {
        return static_cast<Transfer*>(self)->progress(uploaded);
    }

    int progress(long long uploaded)
    {
        if (m_cancelled)
            return 1;
        // libcurl counts the framing of a chunked body as sent; only body
        // bytes (at most what was read from the body) are reported.
        uploaded = std::min<long long>(uploaded, static_cast<long long>(m_bodyOffset));
        if (uploaded <= m_bytesSent)
            return 0;
        long long now = uploaded - m_bytesSent;
        m_bytesSent = uploaded;
        auto connection = m_owner;
        if (auto delegate = m_delegate.lock(); delegate && connection)
            delegate->didSendBodyData(*connection, now, m_bytesSent, m_bodyExpected);
        return m_cancelled ? 1 : 0;
    }

    static CURLcode onSSLContext(CURL*, void* context, void* self)
    {
        auto* ssl = static_cast<SSL_CTX*>(context);
        // Verification is on so that a refused chain ends the handshake; the
        // verdict is the delegate's (verifyChain).
        SSL_CTX_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_cert_verify_callback(ssl, &Transfer::verifyChain, self);
        return CURLE_OK;
    }

    static int verifyChain(X509_STORE_CTX* context, void* self)
    {
        bool trusted = static_cast<Transfer*>(self)->judge(context);
        if (!trusted)
            X509_STORE_CTX_set_error(context, X509_V_ERR_APPLICATION_VERIFICATION);
        return trusted ? 1 : 0;
    }

    bool judge(X509_STORE_CTX* context)
    {
        m_trustChecked = true;
        std::vector<sec::Certificate> chain;
        X509* leaf = X509_STORE_CTX_get0_cert(context);
        if (auto certificate = sec::Certificate::fromX509(leaf))
            chain.push_back(*certificate);
        if (STACK_OF(X509)* presented = X509_STORE_CTX_get0_untrusted(context)) {
            for (int i = 0; i < sk_X509_num(presented); ++i) {
                X509* item = sk_X509_value(presented, i);
                if (leaf && X509_cmp(item, leaf) == 0)
                    continue;
                if (auto certificate = sec::Certificate::fromX509(item))
                    chain.push_back(*certificate);
            }
        }
        const URL& url = *m_request.url();
        auto policy = sec::Trust::Policy::sslServer(url.host());
        AuthenticationChallenge challenge(url.host(), url.effectivePort(), sec::Trust(chain, policy));
        auto connection = m_owner;
        auto delegate = m_delegate.lock();
        if (m_cancelled || !delegate || !connection) {
            m_cancelled = true;
            return false;
        }
        delegate->willSendRequestForAuthenticationChallenge(*connection, challenge);
        switch (challenge.disposition()) {
        case AuthenticationChallenge::Disposition::UseCredential:
            return true;
        case AuthenticationChallenge::Disposition::PerformDefaultHandling:
        case AuthenticationChallenge::Disposition::ContinueWithoutCredential:
            if (sec::Trust::isValid(sec::Trust(chain, policy).evaluate()))
                return true;
            m_trustRefusal = URLError::ServerCertificateUntrusted;
            return false;
        case AuthenticationChallenge::Disposition::Cancel:
        case AuthenticationChallenge::Disposition::Unanswered:
            break;
        }
        m_trustRefusal = URLError::Cancelled;
        return false;
    }

    // ---- data -------------------------------------------------------------

    void freeLists()
    {
        curl_slist_free_all(m_headerList);
        curl_slist_free_all(m_connectTo);
        m_headerList = nullptr;
        m_connectTo = nullptr;
    }

    void release()
    {
        if (m_bodyStream)
            m_bodyStream->close();
        if (m_easy)
            curl_easy_cleanup(m_easy);
        freeLists();
    }

    std::weak_ptr<URLConnectionDelegate> m_delegate;
    URLRequest m_request;
    // The loop is set before the start, the engine on the loop's thread;
    // both go when the engine ends with its thread.
    std::mutex m_engineMutex;
    ns::RunLoop* m_loop { nullptr };
    CurlEngine* m_engine { nullptr };
    // The connection keeps itself alive while it runs.
    std::shared_ptr<URLConnection> m_owner;
    std::atomic<bool> m_cancelled { false };
    bool m_started { false };
    // From the start until the delegate has heard the end.
    std::optional<ns::InFlight> m_inFlight;

    CURL* m_easy { nullptr };
    curl_slist* m_headerList { nullptr };
    curl_slist* m_connectTo { nullptr };
    char m_errorText[CURL_ERROR_SIZE] {};
    int m_redirects { 0 };
    // The credential of the last 401 answered, for its protection space.
    std::optional<URLCredential> m_credential;
    std::string m_credentialSpace;
    long m_authFailures { 0 };

    // One exchange (reset for each redirect).
    long m_status { 0 };
    HTTPHeaderFields m_fields;
    bool m_inHeaderBlock { false };
    bool m_responseDelivered { false };
    std::optional<URLRequest> m_redirect;
    std::size_t m_skip { 0 };
    bool m_paused { false };  // receiving, until the delegate takes more
    bool m_sendPaused { false };  // sending, until a paced body is due
    ns::RunLoop::TimerId m_sendResumeTimer { 0 };
    std::shared_ptr<InputStream> m_bodyStream;
    std::size_t m_bodyOffset { 0 };
    long long m_bodyExpected { 0 };
    long long m_bytesSent { 0 };
    bool m_trustChecked { false };
    std::optional<std::string> m_trustPolicyName;
    std::optional<URLError::Code> m_trustRefusal;
    bool m_authRetry { false };
    bool m_authRefusal { false };
    std::optional<ns::Error> m_streamError;
    std::optional<ns::Error> m_redirectRefusal;
    std::vector<std::string> m_setCookies;
    // A reply the cache may keep, and its body so far.
    std::optional<HTTPURLResponse> m_storeResponse;
    ns::Data m_storeBody;

    // The response cache: the request as first made (a GET the cache may
    // answer), the kept entry being served or revalidated, and how far its
    // body has been delivered.
    std::optional<URLRequest> m_cacheRequest;
    std::optional<CachedURLResponse> m_cached;
    std::size_t m_cacheOffset { 0 };
};

// ---- URLConnection --------------------------------------------------------------

std::shared_ptr<URLConnection> URLConnection::create(URLRequest request, std::weak_ptr<URLConnectionDelegate> delegate)
{
    return std::shared_ptr<URLConnection>(new URLConnection(std::move(request), std::move(delegate)));
}

URLConnection::URLConnection(URLRequest request, std::weak_ptr<URLConnectionDelegate> delegate)
    : m_originalRequest(request)
    , m_transfer(std::make_shared<Transfer>(std::move(request), std::move(delegate)))
{
}

URLConnection::~URLConnection() = default;

void URLConnection::scheduleInRunLoop(ns::RunLoop& loop)
{
    m_transfer->setLoop(loop);
}

void URLConnection::start()
{
    m_transfer->start(shared_from_this());
}

void URLConnection::cancel()
{
    m_transfer->cancel();
}

void URLConnection::resumeReceiving()
{
    m_transfer->resumeReceiving();
}

std::optional<ns::Data> URLConnection::sendSynchronousRequest(const URLRequest& request,
                                                              std::optional<HTTPURLResponse>* response, ns::ErrorOut error)
{
    struct Collector final : URLConnectionDelegate {
        void didReceiveResponse(URLConnection&, const HTTPURLResponse& r) override { response = r; }
        std::size_t didReceiveData(URLConnection&, std::span<const std::uint8_t> bytes) override
        {
            body.insert(body.end(), bytes.begin(), bytes.end());
            return bytes.size();
        }
        void didFinishLoading(URLConnection&) override { done = true; }
        void didFailWithError(URLConnection&, const ns::Error& e) override
        {
            failure = e;
            done = true;
        }

        std::optional<HTTPURLResponse> response;
        ns::Data body;
        std::optional<ns::Error> failure;
        bool done { false };
    };

    // A private loop on the calling thread: nothing else runs meanwhile, and
    // it works on any thread, the network thread included.
    ns::RunLoop loop;
    CurlEngine engine(loop);
    auto collector = std::make_shared<Collector>();
    auto connection = create(request, collector);
    connection->m_transfer->setLoop(loop, &engine);
    connection->start();
    // The request's own time-out ends a stalled load; this bound only
    // guarantees the wait ends.
    double limit = std::max(request.timeoutInterval(), 1.0) * 4 + 10;
    if (!loop.runUntil([&] { return collector->done; }, limit)) {
        connection->cancel();
        collector->failure = URLError::make(URLError::TimedOut, request.url() ? request.url()->absoluteString() : std::string());
    }
    if (response)
        *response = collector->response;
    if (collector->failure) {
        ns::setError(error, *collector->failure);
        return std::nullopt;
    }
    return std::move(collector->body);
}

}  // namespace net
