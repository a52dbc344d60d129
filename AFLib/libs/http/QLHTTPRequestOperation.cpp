#include "AFLib/libs/http/QLHTTPRequestOperation.h"

#include "AFLib/libs/http/QLCompoundResponseSerializer.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <atomic>

namespace {

gcd::QueuePtr processingQueue()
{
    static const auto queue = gcd::Queue::concurrent("com.marrowfen.networking.http-request.processing");
    return queue;
}

std::shared_ptr<gcd::Group> processingGroup()
{
    static const auto group = gcd::Group::create();
    return group;
}

}  // namespace

std::shared_ptr<QLHTTPRequestOperation> QLHTTPRequestOperation::initWithRequest(net::URLRequest request)
{
    return std::shared_ptr<QLHTTPRequestOperation>(new QLHTTPRequestOperation(std::move(request)));
}

QLHTTPRequestOperation::QLHTTPRequestOperation(net::URLRequest request)
    : QLURLConnectionOperation(std::move(request))
    , m_responseSerializer(QLHTTPResponseSerializer::serializer())
{
}

std::shared_ptr<QLURLConnectionOperation> QLHTTPRequestOperation::copy() const
{
    auto copied = initWithRequest(request());
    copyInto(*copied);
    copied->m_responseSerializer = responseSerializer()->copy();
    return copied;
}

std::shared_ptr<QLHTTPResponseSerializer> QLHTTPRequestOperation::responseSerializer() const
{
    std::lock_guard lock(m_lock);
    return m_responseSerializer;
}

void QLHTTPRequestOperation::setResponseSerializer(std::shared_ptr<QLHTTPResponseSerializer> serializer)
{
    std::lock_guard lock(m_lock);
    m_responseSerializer = serializer ? std::move(serializer) : QLHTTPResponseSerializer::serializer();
    m_responseObject.reset();
    m_responseSerializationError.reset();
}

QLResponseObject QLHTTPRequestOperation::responseObject()
{
    std::lock_guard lock(m_lock);
    return *sharedResponseObject();
}

std::shared_ptr<const QLResponseObject> QLHTTPRequestOperation::sharedResponseObject()
{
    std::lock_guard lock(m_lock);
    if (!m_responseObject && isFinished() && !error()) {
        std::optional<net::HTTPURLResponse> reply = response();
        const net::HTTPURLResponse* replyPointer = reply ? &*reply : nullptr;
        std::optional<ns::Error> serializationError;
        std::shared_ptr<ns::Data>& body = keptResponseData();
        std::shared_ptr<QLResponseObject> object;
        if (body && body.use_count() == 1) {
            // Nobody else holds the body: a serializer whose object is the
            // body takes the bytes over, and the kept body becomes a view of
            // the object. A buffer moves with its bytes, so its address tells.
            // (The fence orders the take after the last use by a holder that
            // has just let go.)
            std::atomic_thread_fence(std::memory_order_acquire);
            const std::uint8_t* bytes = body->data();
            object = std::make_shared<QLResponseObject>(
                m_responseSerializer->responseObjectTakingData(replyPointer, std::move(*body), &serializationError));
            if (auto* taken = std::get_if<ns::Data>(object.get()); taken && taken->data() == bytes)
                body = std::shared_ptr<ns::Data>(object, taken);
        } else {
            static const ns::Data kNoBody;
            object = std::make_shared<QLResponseObject>(
                m_responseSerializer->responseObjectForResponse(replyPointer, body ? *body : kNoBody, &serializationError));
        }
        m_responseObject = std::move(object);
        m_responseSerializationError = serializationError;
    }
    static const auto kNone = std::make_shared<const QLResponseObject>();
    return m_responseObject ? m_responseObject : kNone;
}

std::optional<ns::Error> QLHTTPRequestOperation::error() const
{
    std::lock_guard lock(m_lock);
    if (m_responseSerializationError)
        return m_responseSerializationError;
    return QLURLConnectionOperation::error();
}

void QLHTTPRequestOperation::pause()
{
    std::lock_guard lock(m_lock);
    QLURLConnectionOperation::pause();
    askForTheRestOnResume();
}

void QLHTTPRequestOperation::setCompletionBlockWithSuccess(SuccessBlock success, FailureBlock failure)
{
    // The operation keeps this block, so the block holds the operation only
    // weakly: a strong hold would be a cycle that keeps every operation that
    // never finishes, or whose completion never gets to run, for good. The
    // finishing operation is held by whoever runs its completion, and the
    // steps queued below hold it until they have run. The block runs
    // straight on the processing queue (no stop on the completion queue
    // first): the finishing network thread hands it there, and it hands the
    // chosen block to the completion queue.
    std::weak_ptr<QLHTTPRequestOperation> weak = std::static_pointer_cast<QLHTTPRequestOperation>(shared_from_this());
    setCompletionBlock(
        [weak, success = std::move(success), failure = std::move(failure)] {
            auto self = weak.lock();
            if (!self)
                return;
            std::shared_ptr<gcd::Group> callerGroup = self->completionGroup();
            std::shared_ptr<gcd::Group> group = callerGroup ? callerGroup : processingGroup();
            gcd::QueuePtr queue = self->completionQueue();
            if (!queue)
                queue = gcd::Queue::main();
            auto fail = [&](const ns::Error& error) {
                if (failure)
                    group->async(queue, [self, failure, error] { failure(*self, error); });
            };
            if (auto transportError = self->error()) {
                fail(*transportError);
            } else {
                std::shared_ptr<const QLResponseObject> object = self->sharedResponseObject();
                if (auto serializationError = self->error())
                    fail(*serializationError);
                else if (success)
                    group->async(queue, [self, success, object = std::move(object)] { success(*self, *object); });
            }
        },
        processingQueue());
}

void QLHTTPRequestOperation::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    QLURLConnectionOperation::encodeWithCoder(coder);
    coder.encodeObject(*responseSerializer(), "responseSerializer");
}

std::shared_ptr<QLHTTPRequestOperation> QLHTTPRequestOperation::initWithCoder(ns::KeyedUnarchiver& coder)
{
    auto request = coder.decodeObjectOfClass<net::URLRequest>("request");
    if (!request) {
        coder.failWithError(ns::Error::make(ns::Error::kCocoaDomain, ns::KeyedUnarchiver::kReadCorruptError,
                                            "The archived operation has no request."));
        return nullptr;
    }
    auto operation = initWithRequest(*request);
    if (!operation->decodeBase(coder))
        return nullptr;
    if (auto serializer = QLCompoundResponseSerializer::decodeSerializer(coder, "responseSerializer"))
        operation->m_responseSerializer = std::move(serializer);
    return coder.failed() ? nullptr : operation;
}
