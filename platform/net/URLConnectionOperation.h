#pragma once
// One URL request run as an asynchronous operation: start it directly (or
// from a queue), pause, resume or cancel it, follow its progress, and read
// the body when it has finished. The HTTP library and the sharing client
// each derive their operations from it, with a Profile of their own.
//
// Every connection of a profile runs on the profile's long-lived network
// thread (NetworkThread), whose run loop waits in epoll while idle. Progress blocks and
// the start and finish notifications ("com.marrowfen.networking.operation.
// start" and ".finish", object: the operation) come on the main queue; the
// completion block runs once the operation has finished, on completionQueue
// (the main queue unless set).
//
// The body goes into the output stream (memory unless another is set). A
// stream that has no space pauses the transfer until it has: nothing polls
// while it waits. A running operation keeps itself alive until it finishes
// or pauses.

#include "platform/dispatch/Group.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/Value.h"
#include "platform/net/Operation.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/OutputStream.h"
#include "platform/net/TextEncoding.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLCredential.h"
#include "platform/net/URLRequest.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ns {
class KeyedArchiver;
class KeyedUnarchiver;
}  // namespace ns

namespace net {

class URLConnectionOperation : public Operation,
                               public URLConnectionDelegate,
                               public std::enable_shared_from_this<URLConnectionOperation> {
public:
    enum State : long { Paused = -1, Ready = 1, Executing = 2, Finished = 3 };

    // What sets one client's operations apart from another's.
    struct Profile {
        // The name of the network thread its connections run on.
        const char* networkThreadName;
        // Started after a cancel, the operation still goes through
        // Executing (and posts its start) before it finishes; else it
        // finishes from Ready.
        bool cancelledStartExecutes;
    };

    // (bytes since the last call, total so far, total expected or -1)
    using ProgressBlock = std::function<void(unsigned long long bytes, long long totalBytes, long long totalBytesExpected)>;
    // Answers the challenge itself; the operation's own judgement of the
    // server (judgeServerTrust) is then not asked.
    using AuthenticationChallengeBlock = std::function<void(URLConnection&, AuthenticationChallenge&)>;
    // The request to send for a redirect, or nullopt to take the redirect
    // reply as the response.
    using RedirectResponseBlock = std::function<std::optional<URLRequest>(URLConnection&, const URLRequest&,
                                                                               const HTTPURLResponse&)>;
    // What the response cache keeps of the reply: the proposed one, another,
    // or nullopt for nothing.
    using CacheResponseBlock =
        std::function<std::optional<CachedURLResponse>(URLConnection&, const CachedURLResponse&)>;
    using CompletionBlock = std::function<void()>;

    static constexpr const char* kDidStartNotification = "com.marrowfen.networking.operation.start";
    static constexpr const char* kDidFinishNotification = "com.marrowfen.networking.operation.finish";

    // "isPaused", "isReady", "isExecuting", "isFinished", else "state".
    static const char* keyForState(long state);

    ~URLConnectionOperation() override;

    // The run loop of this operation's network thread.
    ns::RunLoop& networkThread() const { return m_networkThread; }

    // ---- the operation -----------------------------------------------------
    void start() override;
    void cancel() override;
    // Stops the transfer and keeps what came so far; resume() starts again.
    virtual void pause();
    void resume();
    bool isPaused() const { return m_state == Paused; }
    // Ready, and every operation it depends on has finished.
    bool isReady() const override { return m_state == Ready && Operation::isReady(); }
    bool isExecuting() const { return m_state == Executing; }
    bool isFinished() const override { return m_state == Finished; }
    bool isCancelled() const override { return m_cancelled; }
    bool isConcurrent() const { return true; }

    // Runs once when the operation finishes, in completionGroup (or a shared
    // group) on completionQueue (or the main queue), and is then dropped
    // with what it holds. nullptr clears it.
    void setCompletionBlock(CompletionBlock block);
    CompletionBlock completionBlock() const;

    // ---- request and response ----------------------------------------------
    URLRequest request() const;
    std::optional<HTTPURLResponse> response() const;
    // The transport error, or -999 in the URL domain after cancel().
    virtual std::optional<ns::Error> error() const;
    // The body, once finished, when it went to a memory stream.
    std::optional<ns::Data> responseData() const;
    // The body as text in the reply's charset (UTF-8 when it names none the
    // platform knows); nullopt when it is not text in it.
    std::optional<std::string> responseString();
    TextEncoding::Code responseStringEncoding();
    long long totalBytesRead() const { return m_totalBytesRead; }

    std::shared_ptr<OutputStream> outputStream();
    void setOutputStream(std::shared_ptr<OutputStream> stream);
    // The request's body stream; setting it replaces the request by a copy
    // carrying the stream.
    std::shared_ptr<InputStream> inputStream() const;
    void setInputStream(std::shared_ptr<InputStream> stream);

    gcd::QueuePtr completionQueue() const;
    void setCompletionQueue(gcd::QueuePtr queue);
    std::shared_ptr<gcd::Group> completionGroup() const;
    void setCompletionGroup(std::shared_ptr<gcd::Group> group);
    ns::Value userInfo() const;
    void setUserInfo(ns::Value userInfo);

    void setUploadProgressBlock(ProgressBlock block);
    void setDownloadProgressBlock(ProgressBlock block);
    // The blocks set, so that a new one can call the one before.
    ProgressBlock uploadProgressBlock() const { return m_uploadProgress.get(); }
    ProgressBlock downloadProgressBlock() const { return m_downloadProgress.get(); }
    void setWillSendRequestForAuthenticationChallengeBlock(AuthenticationChallengeBlock block);

    // Offered when the server asks for a user and password (a 401), once:
    // a second request for them (the server refused it) gets none, and the
    // 401 reply is the response.
    std::optional<URLCredential> credential() const;
    void setCredential(std::optional<URLCredential> credential);
    // The answer to whether the platform's credential store may be used; true
    // at first. This stand-in has no such store, so nothing asks it.
    bool shouldUseCredentialStorage() const { return m_shouldUseCredentialStorage; }
    void setShouldUseCredentialStorage(bool use) { m_shouldUseCredentialStorage = use; }
    void setRedirectResponseBlock(RedirectResponseBlock block);
    // Without a block the proposed reply is kept, unless the operation was
    // cancelled.
    void setCacheResponseBlock(CacheResponseBlock block);

    // "<Class: 0x...; state: isReady, cancelled: NO request: ..., response: ...>"
    std::string description() const;

    // The class name that description() shows.
    virtual std::string_view className() const = 0;

protected:
    URLConnectionOperation(URLRequest request, const Profile& profile);
    // The settings a copy carries, onto `copy`.
    void copyInto(URLConnectionOperation& copy) const;
    // Archiving, for subclasses that archive: the request, the state (Ready
    // for an executing or paused one: archiving pauses a running operation
    // first, so that the archived request resumes where the transfer
    // stopped), response, error, body and count.
    void encodeBase(ns::KeyedArchiver& coder) const;
    // Restores the archived state into a new operation; false on a bad archive.
    bool decodeBase(ns::KeyedUnarchiver& coder);
    void setRequest(URLRequest request);
    // For an HTTP operation that pauses: the request asks for the rest of
    // the body on resume, "Range: bytes=N-" with N the bytes kept, and
    // "If-Range" with the reply's ETag. Call with m_lock held, after pause().
    void askForTheRestOnResume();
    // Judges the server's chain of an https challenge that no challenge
    // block answered; by default the platform's own judgement.
    virtual void judgeServerTrust(AuthenticationChallenge& challenge) { challenge.performDefaultHandling(); }
    // Names that judgement (see URLConnectionDelegate::serverTrustPolicyName);
    // nullopt by default.
    virtual std::optional<std::string> serverTrustJudgementName() const { return std::nullopt; }
    // A response was stored, under m_lock on the network thread, before the
    // body's first bytes.
    virtual void responseArrived(const HTTPURLResponse&) {}
    // As setCompletionBlock, but the block runs on `queue` rather than on
    // completionQueue: for a block that only hands its work to that queue,
    // which saves a hop through the completion queue.
    void setCompletionBlock(CompletionBlock block, gcd::QueuePtr queue);
    // The body as kept, shared rather than copied (nullptr when it did not
    // go to memory); hold m_lock while using it. A subclass that is the only
    // holder may take the bytes over and point this at where they went.
    std::shared_ptr<ns::Data>& keptResponseData() { return m_responseData; }

    // Guards the state changes, streams, response fields and blocks.
    mutable std::recursive_mutex m_lock;

private:
    // ---- connection callbacks (network thread) -----------------------------------
    std::optional<URLRequest> willSendRequest(URLConnection&, URLRequest request,
                                                   const HTTPURLResponse& redirectResponse) override;
    void willSendRequestForAuthenticationChallenge(URLConnection&, AuthenticationChallenge& challenge) override;
    std::optional<std::string> serverTrustPolicyName(URLConnection&) override;
    void didSendBodyData(URLConnection&, long long bytesWritten, long long totalBytesWritten,
                         long long totalBytesExpectedToWrite) override;
    void didReceiveResponse(URLConnection&, const HTTPURLResponse& response) override;
    std::size_t didReceiveData(URLConnection&, std::span<const std::uint8_t> data) override;
    std::optional<CachedURLResponse> willCacheResponse(URLConnection&, const CachedURLResponse& proposed) override;
    void didFinishLoading(URLConnection&) override;
    void didFailWithError(URLConnection&, const ns::Error& error) override;

    // Steps posted to the network thread.
    void operationDidStart();
    void operationDidPause(const std::shared_ptr<URLConnection>& connection);
    void cancelConnection();

    bool isCurrent(const URLConnection& connection) const;
    void setState(State state);
    void finish();
    void postNotification(const char* name);
    void spaceAvailable();
    void runCompletionBlock();

    std::atomic<State> m_state { Ready };
    std::atomic<bool> m_cancelled { false };
    URLRequest m_request;
    std::optional<HTTPURLResponse> m_response;
    std::optional<ns::Error> m_error;
    std::shared_ptr<ns::Data> m_responseData;
    std::optional<std::string> m_responseString;
    TextEncoding::Code m_responseStringEncoding { 0 };
    std::shared_ptr<OutputStream> m_outputStream;
    gcd::QueuePtr m_completionQueue;
    std::shared_ptr<gcd::Group> m_completionGroup;
    ns::Value m_userInfo;
    CompletionBlock m_completionBlock;
    // Behind locks of their own: the main queue reads them while the
    // network thread holds m_lock to write a chunk.
    ns::Guarded<ProgressBlock> m_uploadProgress;
    ns::Guarded<ProgressBlock> m_downloadProgress;
    AuthenticationChallengeBlock m_authenticationChallenge;
    RedirectResponseBlock m_redirectResponse;
    CacheResponseBlock m_cacheResponse;
    std::optional<URLCredential> m_credential;
    std::atomic<bool> m_shouldUseCredentialStorage { true };
    std::atomic<long long> m_totalBytesRead { 0 };
    // Body bytes written but not yet counted on the main queue, and whether
    // a main-queue task to count them is on its way.
    std::atomic<long long> m_unreportedBytes { 0 };
    std::atomic<bool> m_progressReportPending { false };
    std::shared_ptr<URLConnection> m_connection;
    // Held while a connection runs, as a connection keeps its delegate.
    std::shared_ptr<URLConnectionOperation> m_running;
    const Profile& m_profile;
    ns::RunLoop& m_networkThread;
};

}  // namespace net
