#pragma once
// What every operation a OperationQueue runs has in common: it can be
// started and cancelled, says whether it is ready and finished, and may
// depend on other operations. An operation is ready only once every
// operation it depends on has finished (cancelled ones finish too); a queue
// starts it then. The operation holds its dependencies until it is gone.

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace net {

class Operation {
public:
    virtual ~Operation() = default;

    virtual void start() = 0;
    virtual void cancel() = 0;
    virtual bool isFinished() const = 0;
    virtual bool isCancelled() const = 0;
    // Subclasses add their own condition to this one.
    virtual bool isReady() const;

    // Adding an operation to itself, or twice, changes nothing.
    void addDependency(std::shared_ptr<Operation> operation);
    void removeDependency(const std::shared_ptr<Operation>& operation);
    std::vector<std::shared_ptr<Operation>> dependencies() const;

    // Runs `observer` once the operation has finished (at once when it
    // already has), on the thread that finished it.
    void whenFinished(std::function<void()> observer);

protected:
    // Subclasses call this once, when they have become finished.
    void didFinish();

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Operation>> m_dependencies;
    std::vector<std::function<void()>> m_finishObservers;
    bool m_didFinish { false };
};

}  // namespace net
