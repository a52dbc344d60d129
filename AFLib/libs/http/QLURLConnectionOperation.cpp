/*
 * Adds certificate judgement, batching, archiving and background execution to the platform's
 * connection operation. A new operation starts with the default security policy; a server trust
 * challenge is answered by whichever policy is held at that moment. The policy pointer and the
 * background task's setup are guarded by the operation's lock. A batch ties operations together
 * with a dispatch group and a closing operation that depends on them all.
 */
#include "AFLib/libs/http/QLURLConnectionOperation.h"

#include "AFLib/libs/http/QLBlockOperation.h"
#include "AFLib/libs/http/QLSecurityPolicy.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/net/NetworkThread.h"
#include "platform/security/Digest.h"

const net::URLConnectionOperation::Profile QLURLConnectionOperation::kProfile = {
    .networkThreadName = "Quillane",
    .cancelledStartExecutes = false,
};

// Operations must be owned by a shared_ptr, because the background task setup calls
// weak_from_this().
std::shared_ptr<QLURLConnectionOperation> QLURLConnectionOperation::initWithRequest(net::URLRequest request)
{
    return std::shared_ptr<QLURLConnectionOperation>(new QLURLConnectionOperation(std::move(request)));
}

QLURLConnectionOperation::QLURLConnectionOperation(net::URLRequest request)
    : net::URLConnectionOperation(std::move(request), kProfile)
    , m_securityPolicy(QLSecurityPolicy::defaultPolicy())
{
}

ns::RunLoop& QLURLConnectionOperation::networkRequestThread()
{
    // Looks the thread up by the name in the profile handed to the base class, so the two cannot
    // drift apart.
    return net::NetworkThread::named(kProfile.networkThreadName);
}

// Starts nothing itself: the caller has to run every returned operation, the closing one included,
// or completion is never called. Three operations give a list of four, with the closing one last.
// Call it before the operations start, since it replaces their completion blocks.
std::vector<std::shared_ptr<net::Operation>> QLURLConnectionOperation::batchOfRequestOperations(
    const std::vector<std::shared_ptr<QLURLConnectionOperation>>& operations, BatchProgressBlock progress,
    BatchCompletionBlock completion)
{
    if (operations.empty()) {
        // An empty batch still reports through an operation and the main queue, so completion is
        // never called from inside this function.
        return { QLBlockOperation::blockOperationWithBlock([completion = std::move(completion)] {
            gcd::Queue::main()->async([completion] {
                if (completion)
                    completion({});
            });
        }) };
    }
    auto group = gcd::Group::create();
    auto batchedOperation = QLBlockOperation::blockOperationWithBlock([group, operations, completion = std::move(completion)] {
        // Registered only when the closing operation runs, after its dependencies have finished.
        // The group may still be occupied by their completion blocks, so the notification waits
        // until the last one has left.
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
        // The operation's own completion block is kept and called from the new one, which would
        // otherwise displace it.
        CompletionBlock original = operation->completionBlock();
        // The operation stores the block, so a strong pointer inside it would form a cycle.
        std::weak_ptr<QLURLConnectionOperation> weak = operation;
        operation->setCompletionBlock([weak, weakOperations, group, original, progress] {
            auto strong = weak.lock();
            gcd::QueuePtr queue = strong ? strong->completionQueue() : nullptr;
            group->async(queue ? queue : gcd::Queue::main(), [weakOperations, group, original, progress] {
                if (original)
                    original();
                // Counted afresh each time rather than incremented. With two of three operations
                // finished it reports (2, 3), and two that finish close together may both report
                // the same number.
                unsigned long finished = 0;
                for (const auto& each : weakOperations) {
                    if (auto batched = each.lock(); batched && batched->isFinished())
                        ++finished;
                }
                if (progress)
                    progress(finished, static_cast<unsigned long>(weakOperations.size()));
                // Comes after the original block and the progress report, so the batch's
                // completion follows both for every operation.
                group->leave();
            });
        });
        // Balanced by the single leave() in the completion block; a missing one would hold
        // completion back forever.
        group->enter();
        batchedOperation->addDependency(operation);
    }
    std::vector<std::shared_ptr<net::Operation>> batch(operations.begin(), operations.end());
    batch.push_back(std::move(batchedOperation));
    return batch;
}

std::shared_ptr<QLURLConnectionOperation> QLURLConnectionOperation::copy() const
{
    auto copied = initWithRequest(request());
    copyInto(*copied);
    return copied;
}

// Returns a shared pointer taken under the lock, so the policy stays alive for the caller even if
// another thread replaces it.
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

void QLURLConnectionOperation::judgeServerTrust(net::AuthenticationChallenge& challenge)
{
    std::shared_ptr<QLSecurityPolicy> policy = securityPolicy();
    // Without a policy the challenge is cancelled, not accepted. The challenge's host is the name
    // the certificate is checked against.
    if (policy && policy->evaluateServerTrust(challenge.serverTrust(), challenge.host()))
        challenge.useCredentialForTrust();
    else
        challenge.cancel();
}

// Spells out the settings that shape a verdict, so policies that differ in them get different
// names. The default policy gives "mode=0 chain=1 invalid=0 domain=1". Pinned certificates add
// their SHA-256 digests in list order, so reordering them changes the name; an empty list still
// adds " pinned=", unlike no list.
std::optional<std::string> QLURLConnectionOperation::serverTrustJudgementName() const
{
    std::shared_ptr<QLSecurityPolicy> held = securityPolicy();
    if (!held)
        return std::nullopt;
    const QLSecurityPolicy& policy = *held;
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

std::shared_ptr<QLURLConnectionOperation> QLURLConnectionOperation::initWithCoder(ns::KeyedUnarchiver& coder)
{
    auto request = coder.decodeObjectOfClass<net::URLRequest>("request");
    // The request is needed to construct the operation, so its absence is reported as a corrupt
    // archive before the base is decoded.
    if (!request) {
        coder.failWithError(ns::Error::make(ns::Error::kCocoaDomain, ns::KeyedUnarchiver::kReadCorruptError,
                                            "The archived operation has no request."));
        return nullptr;
    }
    auto operation = initWithRequest(*request);
    return operation->decodeBase(coder) ? operation : nullptr;
}

// Ends the background task so that it does not outlast the operation.
QLURLConnectionOperation::~QLURLConnectionOperation() { m_backgroundTask.end(); }

void QLURLConnectionOperation::setShouldExecuteAsBackgroundTaskWithExpirationHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_lock);
    // The task gets only a weak pointer, so it does not keep the operation alive and the
    // destructor can still end it.
    m_backgroundTask.beginCancelling(weak_from_this(), std::move(handler));
}
