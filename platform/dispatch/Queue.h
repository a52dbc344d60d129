#pragma once
// Dispatch queues: the main queue (drained by the main run loop), global
// concurrent queues by priority, and serial and concurrent queues of our own,
// all on real threads.
//
// Global queues run blocks on a shared pool of worker threads. A serial or
// concurrent queue of our own submits its work to its target queue (the
// default global queue unless setTarget() names another), so an idle queue
// holds no thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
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
    // runs on this queue (or on a queue targeting it), instead of deadlocking;
    // the main thread counts as running on the main queue. The block runs on
    // the queue's own thread otherwise, so the main thread must not sync onto
    // a queue that targets the main queue.
    void sync(const Block& block);
    // Serial queues without a target of their own: when the queue is idle
    // (nothing queued or running, not suspended), runs the block on the
    // calling thread as the queue's next block and answers true; else
    // answers false and does nothing. Blocks queued meanwhile run after it,
    // as usual. For short work that would otherwise cost a thread hop.
    bool runNowIfIdle(const Block& block);
    // Runs the block after `seconds` of the installed clock. Under a virtual
    // clock it waits on the main run loop, whose advance() moves time.
    void after(double seconds, Block block);
    // Concurrent queues: runs after everything queued before it and before
    // everything queued after it. Elsewhere the same as async().
    void barrierAsync(Block block);

    // Queue-specific values: set on a queue, read by code running on it
    // (or on a queue that targets it). A null value removes the key.
    void setSpecific(const void* key, void* value);
    void* getSpecific(const void* key) const;
    static void* currentSpecific(const void* key);

    // The queue the calling code runs on, or nullptr.
    static std::shared_ptr<Queue> current();
    bool isCurrent() const;

    // A serial queue may target another serial queue: its blocks then run on
    // that queue's thread, in order, and code on it sees both queues' values.
    // The main and global queues keep their place; a target that would make
    // a cycle is ignored.
    void setTarget(std::shared_ptr<Queue> target);

    // Counted; blocks already running finish. No effect on global queues.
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
inline void once(OnceToken& token, const Block& block) { std::call_once(token, block); }

}  // namespace gcd
