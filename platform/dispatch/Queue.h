#pragma once
// Dispatch queues: the main queue (drained by the main run loop), global
// concurrent queues by priority, and serial and concurrent queues of our own,
// all on real threads.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace gcd {

using Block = std::function<void()>;

enum class Priority { High, Default, Low, Background };

class Queue : public std::enable_shared_from_this<Queue> {
public:
    enum class Kind { Main, Serial, Concurrent };

    static std::shared_ptr<Queue> main();
    static std::shared_ptr<Queue> global(Priority priority = Priority::Default);
    static std::shared_ptr<Queue> serial(std::string label);
    static std::shared_ptr<Queue> concurrent(std::string label);

    virtual ~Queue();

    const std::string& label() const { return m_label; }
    Kind kind() const { return m_kind; }

    void async(Block block);
    // Runs the block and waits for it. Runs inline when the caller already
    // runs on this queue (or on a queue targeting it), instead of deadlocking.
    void sync(const Block& block);
    // Runs the block after `seconds` of the installed clock.
    void after(double seconds, Block block);
    // Concurrent queues: runs after everything queued before it and before
    // everything queued after it.
    void barrierAsync(Block block);

    // Queue-specific values: set on a queue, read by code running on it
    // (or on a queue that targets it).
    void setSpecific(const void* key, void* value);
    void* getSpecific(const void* key) const;
    static void* currentSpecific(const void* key);

    // The queue the calling code runs on, or nullptr.
    static std::shared_ptr<Queue> current();
    bool isCurrent() const;

    // A serial queue may target another serial queue: its blocks then run on
    // that queue's thread, in order, and code on it sees both queues' values.
    void setTarget(std::shared_ptr<Queue> target);

    void suspend();
    void resume();

protected:
    Queue(std::string label, Kind kind);

private:
    struct Impl;
    friend struct Impl;
    std::string m_label;
    Kind m_kind;
    std::unique_ptr<Impl> m_impl;
};

using QueuePtr = std::shared_ptr<Queue>;

// Runs `block` once per `token`, thread-safely.
using OnceToken = std::once_flag;

}  // namespace gcd

#include <mutex>
