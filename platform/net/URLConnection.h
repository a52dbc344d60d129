#pragma once
// Loads one URL request over HTTP or HTTPS and reports to its delegate on
// the thread of the run loop it is scheduled in (libcurl underneath).
//
// Failures are errors of the platform's URL domain (see URLError):
// cancellation by a trust refusal -999, time-out -1001, unknown host -1003,
// refused connection -1004, a reply cut off -1005, an untrusted server
// certificate -1202, an HTTP challenge cancelled -1012. Redirects are
// followed (at most kMaxRedirects) after asking the delegate; a 401 reply
// offering Basic authentication is a challenge for the delegate, and a
// credential it gives is sent again (to that server only) with the request.
// Only http and https are loaded.
//
// GET requests go through the shared response cache (URLCache) by their
// cache policy; a reply the cache may keep is offered to the delegate's
// willCacheResponse first. Requests that handle cookies (the default) send
// the shared store's matching cookies and keep every reply's "Set-Cookie"
// fields there (HTTPCookieStorage).
//
// "net.connectTo" in the configuration (an array of
// "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT" strings) sends connections for
// a host and port elsewhere while the URL keeps its own; tests and the
// simulator run peers on free ports this way.

#include "platform/foundation/Error.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Data.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLConnectionDelegate.h"
#include "platform/net/URLRequest.h"

#include <memory>
#include <optional>

namespace net {

class URLConnection : public std::enable_shared_from_this<URLConnection> {
public:
    // Not started: schedule it, then start(). The delegate is not owned.
    static std::shared_ptr<URLConnection> create(URLRequest request, std::weak_ptr<URLConnectionDelegate> delegate);

    // Loads the request on the calling thread and waits: the body, or nullopt
    // and the error. The response is stored even for a failing status.
    static std::optional<ns::Data> sendSynchronousRequest(const URLRequest& request,
                                                          std::optional<HTTPURLResponse>* response = nullptr,
                                                          ns::ErrorOut error = nullptr);

    ~URLConnection();
    URLConnection(const URLConnection&) = delete;
    URLConnection& operator=(const URLConnection&) = delete;

    // The loop whose thread runs the transfer and the delegate; the loop of
    // the thread that calls start() when none is set. The loop must live for
    // the process (the main loop, a network thread's loop).
    void scheduleInRunLoop(ns::RunLoop& loop);

    // Thread-safe. A running connection keeps itself alive until it ends.
    void start();
    // Stops loading; the delegate hears nothing more.
    void cancel();
    // Goes on after didReceiveData took fewer bytes than it was given.
    void resumeReceiving();

    const URLRequest& originalRequest() const { return m_originalRequest; }

    static constexpr int kMaxRedirects = 16;

private:
    class Transfer;

    URLConnection(URLRequest request, std::weak_ptr<URLConnectionDelegate> delegate);

    URLRequest m_originalRequest;
    std::shared_ptr<Transfer> m_transfer;
};

}  // namespace net
