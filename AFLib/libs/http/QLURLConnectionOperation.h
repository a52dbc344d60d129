#pragma once
// The HTTP library's URL connection operation: the platform's operation
// (platform/net/URLConnectionOperation.h) on the network thread "Quillane",
// judging servers by a security policy, and archivable.
//
// A cancelled operation that a queue starts finishes at once, from Ready,
// with the cancel error (-999 in the URL domain).

#include "platform/foundation/Coding.h"
#include "platform/net/URLConnectionOperation.h"
#include "platform/uikit/HeldBackgroundTask.h"

#include <memory>
#include <string>
#include <vector>

class QLSecurityPolicy;
class QLOperationQueue;

class QLURLConnectionOperation : public net::URLConnectionOperation, public ns::Coding {
public:
    static const Profile kProfile;

    static std::shared_ptr<QLURLConnectionOperation> initWithRequest(net::URLRequest request);
    // The run loop of the library's network thread, started on first use.
    static ns::RunLoop& networkRequestThread();

    // (operations finished so far, operations in the batch)
    using BatchProgressBlock = std::function<void(unsigned long finished, unsigned long total)>;
    using BatchCompletionBlock = std::function<void(const std::vector<std::shared_ptr<QLURLConnectionOperation>>&)>;
    // The operations to put on a queue together: the given ones, whose
    // completion blocks then also report progress, followed by one that
    // depends on all of them and calls `completion` on the main queue once
    // their completion blocks have run. With no operations, only that last
    // one, which hands `completion` an empty list.
    static std::vector<std::shared_ptr<net::Operation>> batchOfRequestOperations(
        const std::vector<std::shared_ptr<QLURLConnectionOperation>>& operations, BatchProgressBlock progress,
        BatchCompletionBlock completion);

    // A new, ready operation with the same request, hooks, completion queue
    // and group.
    virtual std::shared_ptr<QLURLConnectionOperation> copy() const;

    // Runs on as a background task unless it holds one already: when the
    // background allowance runs out, `handler` (may be empty) is called and
    // the operation is cancelled. Going away ends a held task.
    void setShouldExecuteAsBackgroundTaskWithExpirationHandler(std::function<void()> handler);
    ui::BackgroundTaskIdentifier backgroundTaskIdentifier() const { return m_backgroundTask.identifier(); }
    ~QLURLConnectionOperation() override;

    std::shared_ptr<QLSecurityPolicy> securityPolicy() const;
    void setSecurityPolicy(std::shared_ptr<QLSecurityPolicy> policy);

    std::string_view className() const override { return codingClassName(); }

    // ---- archiving -----------------------------------------------------------
    static constexpr std::string_view kCodingClassName = "QLURLConnectionOperation";
    static std::shared_ptr<QLURLConnectionOperation> initWithCoder(ns::KeyedUnarchiver& coder);
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override { encodeBase(coder); }

protected:
    explicit QLURLConnectionOperation(net::URLRequest request);

private:
    void judgeServerTrust(net::AuthenticationChallenge& challenge) override;
    std::optional<std::string> serverTrustJudgementName() const override;

    std::shared_ptr<QLSecurityPolicy> m_securityPolicy;
    ui::HeldBackgroundTask m_backgroundTask;
};
