#include "AFLib/libs/http/QLURLConnectionOperation.h"

#include "AFLib/libs/http/QLBlockOperation.h"
#include "AFLib/libs/http/QLSecurityPolicy.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLError.h"
#include "platform/security/Digest.h"

#include <pthread.h>

#include <cstdio>
#include <future>
#include <thread>

namespace {

std::shared_ptr<gcd::Group> sharedCompletionGroup()
{
    static const auto group = gcd::Group::create();
    return group;
}

gcd::QueuePtr sharedCompletionQueue()
{
    static const auto queue = gcd::Queue::concurrent("com.marrowfen.networking.operation.queue");
    return queue;
}

// Ready may become Paused or Executing, and Finished only when cancelled;
// Executing may become Paused or Finished; Paused only Ready; Finished is
// final.
bool isValidTransition(long from, long to, bool cancelled)
{
    using Op = QLURLConnectionOperation;
    switch (from) {
    case Op::Ready: return to == Op::Paused || to == Op::Executing || (to == Op::Finished && cancelled);
    case Op::Executing: return to == Op::Paused || to == Op::Finished;
    case Op::Finished: return false;
    case Op::Paused: return to == Op::Ready;
    default: return to == Op::Paused || to == Op::Ready || to == Op::Executing || to == Op::Finished;
    }
}

ns::Value errorValue(const ns::Error& error)
{
    return { { "domain", error.domain() }, { "code", error.code() }, { "userInfo", error.userInfo() } };
}

std::optional<ns::Error> errorFromValue(const ns::Value& value)
{
    if (!value.is_object() || !value.contains("domain") || !value["domain"].is_string())
        return std::nullopt;
    return ns::Error(value["domain"].get<std::string>(),
        static_cast<long>(ns::longLongValue(value.value("code", ns::Value(0)))),
        value.value("userInfo", ns::Value::object()));
}

}  // namespace

// ---- creation ----------------------------------------------------------------------

std::shared_ptr<QLURLConnectionOperation> QLURLConnectionOperation::initWithRequest(net::URLRequest request)
{
    return std::shared_ptr<QLURLConnectionOperation>(new QLURLConnectionOperation(std::move(request)));
}

QLURLConnectionOperation::QLURLConnectionOperation(net::URLRequest request)
    : m_request(std::move(request))
    , m_securityPolicy(QLSecurityPolicy::defaultPolicy())
{
}

QLURLConnectionOperation::~QLURLConnectionOperation()
{
    if (m_outputStream)
        m_outputStream->close();
}

ns::RunLoop& QLURLConnectionOperation::networkRequestThread()
{
    static ns::RunLoop& loop = []() -> ns::RunLoop& {
        std::promise<ns::RunLoop*> started;
        std::thread([&started] {
            pthread_setname_np(pthread_self(), "Quillane");
            ns::RunLoop& own = ns::RunLoop::current();
            started.set_value(&own);
            // Nothing stops this loop: it serves every connection for the
            // life of the process, waiting in epoll while there is no work.
            own.run();
        }).detach();
        return *started.get_future().get();
    }();
    return loop;
}

const char* QLURLConnectionOperation::keyForState(long state)
{
    switch (state) {
    case Paused: return "isPaused";
    case Ready: return "isReady";
    case Executing: return "isExecuting";
    case Finished: return "isFinished";
    default: return "state";
    }
}

std::vector<std::shared_ptr<QLOperation>> QLURLConnectionOperation::batchOfRequestOperations(
    const std::vector<std::shared_ptr<QLURLConnectionOperation>>& operations, BatchProgressBlock progress,
    BatchCompletionBlock completion)
{
    if (operations.empty()) {
        return { QLBlockOperation::blockOperationWithBlock([completion = std::move(completion)] {
            gcd::Queue::main()->async([completion] {
                if (completion)
                    completion({});
            });
        }) };
    }
    auto group = gcd::Group::create();
    auto batchedOperation = QLBlockOperation::blockOperationWithBlock([group, operations, completion = std::move(completion)] {
        group->notify(gcd::Queue::main(), [operations, completion] {
            if (completion)
                completion(operations);
        });
    });
    // Each operation's completion block reports the progress and leaves the
    // group; it holds the operations only weakly, the last operation holds
    // them (as its dependencies) until it has run.
    std::vector<std::weak_ptr<QLURLConnectionOperation>> weakOperations(operations.begin(), operations.end());
    for (const auto& operation : operations) {
        operation->setCompletionGroup(group);
        CompletionBlock original = operation->completionBlock();
        std::weak_ptr<QLURLConnectionOperation> weak = operation;
        operation->setCompletionBlock([weak, weakOperations, group, original, progress] {
            auto strong = weak.lock();
            gcd::QueuePtr queue = strong ? strong->completionQueue() : nullptr;
            group->async(queue ? queue : gcd::Queue::main(), [weakOperations, group, original, progress] {
                if (original)
                    original();
                unsigned long finished = 0;
                for (const auto& each : weakOperations) {
                    if (auto batched = each.lock(); batched && batched->isFinished())
                        ++finished;
                }
                if (progress)
                    progress(finished, static_cast<unsigned long>(weakOperations.size()));
                group->leave();
            });
        });
        group->enter();
        batchedOperation->addDependency(operation);
    }
    std::vector<std::shared_ptr<QLOperation>> batch(operations.begin(), operations.end());
    batch.push_back(std::move(batchedOperation));
    return batch;
}

std::shared_ptr<QLURLConnectionOperation> QLURLConnectionOperation::copy() const
{
    auto copied = initWithRequest(request());
    copyInto(*copied);
    return copied;
}

void QLURLConnectionOperation::copyInto(QLURLConnectionOperation& copy) const
{
    std::lock_guard lock(m_lock);
    copy.m_uploadProgress.set(m_uploadProgress.get());
    copy.m_downloadProgress.set(m_downloadProgress.get());
    copy.m_authenticationChallenge = m_authenticationChallenge;
    copy.m_redirectResponse = m_redirectResponse;
    copy.m_completionQueue = m_completionQueue;
    copy.m_completionGroup = m_completionGroup;
}

// ---- the operation -------------------------------------------------------------------

void QLURLConnectionOperation::start()
{
    std::lock_guard lock(m_lock);
    auto self = shared_from_this();
    if (m_cancelled) {
        networkRequestThread().post([self] { self->cancelConnection(); });
    } else if (isReady()) {
        setState(Executing);
        networkRequestThread().post([self] { self->operationDidStart(); });
    }
}

void QLURLConnectionOperation::operationDidStart()
{
    {
        std::lock_guard lock(m_lock);
        if (!m_cancelled && isExecuting()) {
            auto self = shared_from_this();
            m_running = self;
            std::weak_ptr<QLURLConnectionOperation> weak = self;
            outputStream()->setSpaceAvailableHandler([weak] {
                if (auto operation = weak.lock())
                    operation->spaceAvailable();
            });
            m_connection =
                net::URLConnection::create(m_request, std::static_pointer_cast<net::URLConnectionDelegate>(self));
            m_connection->scheduleInRunLoop(ns::RunLoop::current());
            m_connection->start();
        }
    }
    postNotification(kDidStartNotification);
}

void QLURLConnectionOperation::cancel()
{
    std::lock_guard lock(m_lock);
    if (isFinished() || m_cancelled)
        return;
    m_cancelled = true;
    if (isExecuting()) {
        auto self = shared_from_this();
        networkRequestThread().post([self] { self->cancelConnection(); });
    }
}

void QLURLConnectionOperation::cancelConnection()
{
    ns::Value info = ns::Value::object();
    {
        std::lock_guard lock(m_lock);
        if (m_request.url())
            info[ns::Error::kFailingURLKey] = m_request.url()->absoluteString();
    }
    ns::Error error(ns::Error::kURLDomain, net::URLError::Cancelled, std::move(info));
    std::lock_guard lock(m_lock);
    if (isFinished())
        return;
    if (m_connection) {
        std::shared_ptr<net::URLConnection> connection = m_connection;
        connection->cancel();
        didFailWithError(*connection, error);
    } else {
        m_error = error;
        finish();
    }
}

void QLURLConnectionOperation::pause()
{
    std::lock_guard lock(m_lock);
    if (isPaused() || isFinished() || m_cancelled)
        return;
    if (isExecuting()) {
        // The connection stops counting at once, so that nothing it still
        // delivers lands after the offset a resume asks for.
        auto self = shared_from_this();
        networkRequestThread().post(
            [self, connection = std::move(m_connection)] { self->operationDidPause(connection); });
        postNotification(kDidFinishNotification);
    }
    setState(Paused);
}

void QLURLConnectionOperation::operationDidPause(const std::shared_ptr<net::URLConnection>& connection)
{
    if (connection)
        connection->cancel();
    std::lock_guard lock(m_lock);
    if (!isExecuting())
        m_running.reset();
}

void QLURLConnectionOperation::resume()
{
    std::lock_guard lock(m_lock);
    if (!isPaused())
        return;
    setState(Ready);
    start();
}

void QLURLConnectionOperation::setState(State state)
{
    // The check reads the state without the lock, as it always has.
    if (!isValidTransition(m_state, state, m_cancelled))
        return;
    std::lock_guard lock(m_lock);
    m_state = state;
    if (state == Finished) {
        runCompletionBlock();
        didFinish();
    }
}

void QLURLConnectionOperation::finish()
{
    std::lock_guard lock(m_lock);
    setState(Finished);
    m_running.reset();
    postNotification(kDidFinishNotification);
}

void QLURLConnectionOperation::postNotification(const char* name)
{
    gcd::Queue::main()->async(
        [self = shared_from_this(), name] { ns::NotificationCenter::defaultCenter().post(name, self.get()); });
}

// The completion block is always the wrapper of setCompletionBlock, which
// only hands the caller's block to its queue: it runs here at once.
void QLURLConnectionOperation::runCompletionBlock()
{
    if (CompletionBlock block = m_completionBlock)
        block();
}

void QLURLConnectionOperation::setCompletionBlock(CompletionBlock block)
{
    setCompletionBlock(std::move(block), nullptr);
}

void QLURLConnectionOperation::setCompletionBlock(CompletionBlock block, gcd::QueuePtr runOn)
{
    std::lock_guard lock(m_lock);
    if (!block) {
        m_completionBlock = nullptr;
        return;
    }
    std::weak_ptr<QLURLConnectionOperation> weak = weak_from_this();
    m_completionBlock = [weak, runOn = std::move(runOn), block = std::move(block)] {
        auto strong = weak.lock();
        std::shared_ptr<gcd::Group> group = strong ? strong->completionGroup() : nullptr;
        gcd::QueuePtr queue = runOn ? runOn : strong ? strong->completionQueue() : nullptr;
        if (!group)
            group = sharedCompletionGroup();
        if (!queue)
            queue = gcd::Queue::main();
        group->async(queue, block);
        // Once the block has run, drop it and what it holds.
        group->notify(sharedCompletionQueue(), [strong] {
            if (strong)
                strong->setCompletionBlock(nullptr);
        });
    };
}

QLURLConnectionOperation::CompletionBlock QLURLConnectionOperation::completionBlock() const
{
    std::lock_guard lock(m_lock);
    return m_completionBlock;
}

// ---- properties ----------------------------------------------------------------------------

net::URLRequest QLURLConnectionOperation::request() const
{
    std::lock_guard lock(m_lock);
    return m_request;
}

void QLURLConnectionOperation::setRequest(net::URLRequest request)
{
    std::lock_guard lock(m_lock);
    m_request = std::move(request);
}

std::optional<net::HTTPURLResponse> QLURLConnectionOperation::response() const
{
    std::lock_guard lock(m_lock);
    return m_response;
}

std::optional<ns::Error> QLURLConnectionOperation::error() const
{
    std::lock_guard lock(m_lock);
    return m_error;
}

std::optional<ns::Data> QLURLConnectionOperation::responseData() const
{
    std::lock_guard lock(m_lock);
    if (!m_responseData)
        return std::nullopt;
    return *m_responseData;
}

net::TextEncoding::Code QLURLConnectionOperation::responseStringEncoding()
{
    std::lock_guard lock(m_lock);
    if (m_responseStringEncoding == 0 && m_response) {
        m_responseStringEncoding = net::TextEncoding::UTF8;
        if (const auto& name = m_response->textEncodingName()) {
            if (auto encoding = net::TextEncoding::fromIANACharsetName(*name))
                m_responseStringEncoding = *encoding;
        }
    }
    return m_responseStringEncoding;
}

std::optional<std::string> QLURLConnectionOperation::responseString()
{
    std::lock_guard lock(m_lock);
    if (!m_responseString && m_response && m_responseData) {
        std::string_view bytes(reinterpret_cast<const char*>(m_responseData->data()), m_responseData->size());
        m_responseString = net::TextEncoding::decode(bytes, responseStringEncoding());
    }
    return m_responseString;
}

std::shared_ptr<net::OutputStream> QLURLConnectionOperation::outputStream()
{
    std::lock_guard lock(m_lock);
    if (!m_outputStream)
        m_outputStream = net::OutputStream::toMemory();
    return m_outputStream;
}

void QLURLConnectionOperation::setOutputStream(std::shared_ptr<net::OutputStream> stream)
{
    std::lock_guard lock(m_lock);
    if (stream == m_outputStream)
        return;
    if (m_outputStream)
        m_outputStream->close();
    // No stream means the default one: the body kept in memory. A running
    // transfer always has somewhere to write.
    m_outputStream = stream ? std::move(stream) : net::OutputStream::toMemory();
}

std::shared_ptr<net::InputStream> QLURLConnectionOperation::inputStream() const
{
    std::lock_guard lock(m_lock);
    return m_request.HTTPBodyStream();
}

void QLURLConnectionOperation::setInputStream(std::shared_ptr<net::InputStream> stream)
{
    std::lock_guard lock(m_lock);
    net::URLRequest copy = m_request;
    copy.setHTTPBodyStream(std::move(stream));
    m_request = std::move(copy);
}

std::shared_ptr<QLSecurityPolicy> QLURLConnectionOperation::securityPolicy() const
{
    std::lock_guard lock(m_lock);
    return m_securityPolicy;
}

void QLURLConnectionOperation::setSecurityPolicy(std::shared_ptr<QLSecurityPolicy> policy)
{
    std::lock_guard lock(m_lock);
    m_securityPolicy = std::move(policy);
}

gcd::QueuePtr QLURLConnectionOperation::completionQueue() const
{
    std::lock_guard lock(m_lock);
    return m_completionQueue;
}

void QLURLConnectionOperation::setCompletionQueue(gcd::QueuePtr queue)
{
    std::lock_guard lock(m_lock);
    m_completionQueue = std::move(queue);
}

std::shared_ptr<gcd::Group> QLURLConnectionOperation::completionGroup() const
{
    std::lock_guard lock(m_lock);
    return m_completionGroup;
}

void QLURLConnectionOperation::setCompletionGroup(std::shared_ptr<gcd::Group> group)
{
    std::lock_guard lock(m_lock);
    m_completionGroup = std::move(group);
}

ns::Value QLURLConnectionOperation::userInfo() const
{
    std::lock_guard lock(m_lock);
    return m_userInfo;
}

void QLURLConnectionOperation::setUserInfo(ns::Value userInfo)
{
    std::lock_guard lock(m_lock);
    m_userInfo = std::move(userInfo);
}

void QLURLConnectionOperation::setUploadProgressBlock(ProgressBlock block) { m_uploadProgress.set(std::move(block)); }

void QLURLConnectionOperation::setDownloadProgressBlock(ProgressBlock block)
{
    m_downloadProgress.set(std::move(block));
}

void QLURLConnectionOperation::setWillSendRequestForAuthenticationChallengeBlock(AuthenticationChallengeBlock block)
{
    std::lock_guard lock(m_lock);
    m_authenticationChallenge = std::move(block);
}

std::optional<net::URLCredential> QLURLConnectionOperation::credential() const
{
    std::lock_guard lock(m_lock);
    return m_credential;
}

void QLURLConnectionOperation::setCredential(std::optional<net::URLCredential> credential)
{
    std::lock_guard lock(m_lock);
    m_credential = std::move(credential);
}

void QLURLConnectionOperation::setRedirectResponseBlock(RedirectResponseBlock block)
{
    std::lock_guard lock(m_lock);
    m_redirectResponse = std::move(block);
}

std::string QLURLConnectionOperation::description() const
{
    std::lock_guard lock(m_lock);
    char pointer[32];
    std::snprintf(pointer, sizeof pointer, "%p", static_cast<const void*>(this));
    return ns::format("<%@: %@, state: %@, cancelled: %@ request: %@, response: %@>", codingClassName(), pointer,
        keyForState(m_state), m_cancelled ? "YES" : "NO", m_request.description(),
        m_response ? m_response->description() : std::string("(null)"));
}

// ---- connection callbacks (network thread) -------------------------------------------------

bool QLURLConnectionOperation::isCurrent(const net::URLConnection& connection) const
{
    // Callbacks of a connection that a pause or a cancel left behind change
    // nothing.
    return &connection == m_connection.get() && isExecuting();
}

std::optional<net::URLRequest> QLURLConnectionOperation::willSendRequest(
    net::URLConnection& connection, net::URLRequest request, const net::HTTPURLResponse& redirectResponse)
{
    RedirectResponseBlock hook;
    {
        std::lock_guard lock(m_lock);
        hook = m_redirectResponse;
    }
    if (hook)
        return hook(connection, request, redirectResponse);
    return request;
}

void QLURLConnectionOperation::willSendRequestForAuthenticationChallenge(
    net::URLConnection& connection, net::AuthenticationChallenge& challenge)
{
    AuthenticationChallengeBlock hook;
    std::shared_ptr<QLSecurityPolicy> policy;
    {
        std::lock_guard lock(m_lock);
        hook = m_authenticationChallenge;
        policy = m_securityPolicy;
    }
    if (hook) {
        hook(connection, challenge);
        return;
    }
    if (std::string_view(challenge.authenticationMethod()) != net::AuthenticationChallenge::kServerTrustMethod) {
        std::optional<net::URLCredential> offered = credential();
        if (challenge.previousFailureCount() == 0 && offered)
            challenge.useCredential(*offered);
        else
            challenge.continueWithoutCredential();
        return;
    }
    if (policy && policy->evaluateServerTrust(challenge.serverTrust(), challenge.host()))
        challenge.useCredentialForTrust();
    else
        challenge.cancel();
}

std::optional<std::string> QLURLConnectionOperation::serverTrustPolicyName(net::URLConnection&)
{
    std::lock_guard lock(m_lock);
    // A challenge block judges as it likes: its connections are its own.
    if (m_authenticationChallenge || !m_securityPolicy)
        return std::nullopt;
    const QLSecurityPolicy& policy = *m_securityPolicy;
    std::string name = "mode=" + std::to_string(policy.SSLPinningMode())
        + " chain=" + std::to_string(policy.validatesCertificateChain())
        + " invalid=" + std::to_string(policy.allowInvalidCertificates())
        + " domain=" + std::to_string(policy.validatesDomainName());
    if (const auto& pinned = policy.pinnedCertificates()) {
        name += " pinned=";
        for (const ns::Data& certificate : *pinned)
            name += sec::Digest::hexDigest(sec::DigestAlgorithm::SHA256, certificate) + ",";
    }
    return name;
}

void QLURLConnectionOperation::didSendBodyData(
    net::URLConnection&, long long bytesWritten, long long totalBytesWritten, long long totalBytesExpectedToWrite)
{
    gcd::Queue::main()->async([self = shared_from_this(), bytesWritten, totalBytesWritten, totalBytesExpectedToWrite] {
        if (ProgressBlock block = self->m_uploadProgress.get())
            block(static_cast<unsigned long long>(bytesWritten), totalBytesWritten, totalBytesExpectedToWrite);
    });
}

void QLURLConnectionOperation::didReceiveResponse(net::URLConnection& connection, const net::HTTPURLResponse& response)
{
    std::lock_guard lock(m_lock);
    if (!isCurrent(connection))
        return;
    m_response = response;
    // A resumed request that gets the whole body back (the server ignored
    // the range, or the entity changed) must not append it to the part kept
    // in memory or in the file: the kept part goes. A sink that could not
    // drop it would end up with mixed content, so the load fails instead.
    if (m_request.valueForHTTPHeaderField("Range") && response.statusCode() != 206
        && !m_outputStream->discardContents()) {
        if (auto streamError = m_outputStream->streamError()) {
            connection.cancel();
            didFailWithError(connection, *streamError);
            return;
        }
    }
    m_outputStream->open();
}

std::size_t QLURLConnectionOperation::didReceiveData(net::URLConnection& connection, std::span<const std::uint8_t> data)
{
    std::lock_guard lock(m_lock);
    if (!isCurrent(connection))
        return data.size();  // left behind: dropped
    std::size_t written = 0;
    while (written < data.size()) {
        if (!m_outputStream->hasSpaceAvailable()) {
            if (auto streamError = m_outputStream->streamError()) {
                connection.cancel();
                didFailWithError(connection, *streamError);
                return data.size();
            }
            // The rest waits, and the transfer with it, until the stream
            // calls back (spaceAvailable).
            break;
        }
        long count = m_outputStream->write(data.data() + written, data.size() - written);
        if (count < 0) {
            connection.cancel();
            didFailWithError(
                connection, m_outputStream->streamError().value_or(ns::Error(ns::Error::kPOSIXDomain, EIO)));
            return data.size();
        }
        written += static_cast<std::size_t>(count);
    }
    if (written > 0) {
        // Chunks that arrive while the main queue has not yet reported the
        // earlier ones go into that report: one main-queue task at a time.
        m_unreportedBytes += static_cast<long long>(written);
        if (!m_progressReportPending.exchange(true)) {
            long long expected = m_response ? m_response->expectedContentLength() : -1;
            gcd::Queue::main()->async([self = shared_from_this(), expected] {
                self->m_progressReportPending = false;
                long long bytes = self->m_unreportedBytes.exchange(0);
                if (bytes == 0)
                    return;
                long long total = self->m_totalBytesRead += bytes;
                if (ProgressBlock block = self->m_downloadProgress.get())
                    block(static_cast<unsigned long long>(bytes), total, expected);
            });
        }
    }
    return written;
}

void QLURLConnectionOperation::spaceAvailable()
{
    std::lock_guard lock(m_lock);
    if (m_connection)
        m_connection->resumeReceiving();
}

void QLURLConnectionOperation::didFinishLoading(net::URLConnection& connection)
{
    std::lock_guard lock(m_lock);
    if (!isCurrent(connection))
        return;
    // A memory stream shares its bytes: the body is not copied here.
    m_responseData = m_outputStream->sharedDataWrittenToMemory();
    m_outputStream->close();
    if (m_responseData)
        m_outputStream.reset();
    m_connection.reset();
    finish();
}

void QLURLConnectionOperation::didFailWithError(net::URLConnection& connection, const ns::Error& error)
{
    std::lock_guard lock(m_lock);
    if (!isCurrent(connection))
        return;
    m_error = error;
    if (m_outputStream)
        m_outputStream->close();
    if (m_responseData)
        m_outputStream.reset();
    m_connection.reset();
    finish();
}

// ---- archiving -----------------------------------------------------------------------------------

void QLURLConnectionOperation::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    const_cast<QLURLConnectionOperation*>(this)->pause();
    std::lock_guard lock(m_lock);
    coder.encodeObject(m_request, "request");
    long state = m_state;
    coder.encodeInt64(state == Paused || state == Executing ? Ready : state, "state");
    if (m_response)
        coder.encodeObject(*m_response, "response");
    if (m_error)
        coder.encodeValue(errorValue(*m_error), "error");
    if (m_responseData)
        coder.encodeData(*m_responseData, "responseData");
    coder.encodeInt64(m_totalBytesRead, "totalBytesRead");
}

bool QLURLConnectionOperation::decodeBase(ns::KeyedUnarchiver& coder)
{
    if (coder.containsValueForKey("state"))
        setState(static_cast<State>(coder.decodeInt64("state")));
    auto response = coder.decodeObjectOfClass<net::HTTPURLResponse>("response");
    std::lock_guard lock(m_lock);
    if (response)
        m_response = *response;
    m_error = errorFromValue(coder.decodeValue("error"));
    if (coder.containsValueForKey("responseData"))
        m_responseData = std::make_shared<ns::Data>(coder.decodeData("responseData"));
    m_totalBytesRead = coder.decodeInt64("totalBytesRead");
    return !coder.failed();
}

std::shared_ptr<QLURLConnectionOperation> QLURLConnectionOperation::initWithCoder(ns::KeyedUnarchiver& coder)
{
    auto request = coder.decodeObjectOfClass<net::URLRequest>("request");
    if (!request) {
        coder.failWithError(ns::Error::make(ns::Error::kCocoaDomain, ns::KeyedUnarchiver::kReadCorruptError,
                                            "The archived operation has no request."));
        return nullptr;
    }
    auto operation = initWithRequest(*request);
    return operation->decodeBase(coder) ? operation : nullptr;
}
