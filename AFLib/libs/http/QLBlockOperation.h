#pragma once
// An operation that runs one block on the thread that starts it, then is
// finished. Cancelled before it runs, it finishes without running it.

#include "AFLib/libs/http/QLOperation.h"

#include <atomic>
#include <functional>
#include <memory>

class QLBlockOperation : public QLOperation {
public:
    static std::shared_ptr<QLBlockOperation> blockOperationWithBlock(std::function<void()> block);

    void start() override;
    void cancel() override { m_cancelled = true; }
    bool isFinished() const override { return m_state == State::Finished; }
    bool isCancelled() const override { return m_cancelled; }
    bool isExecuting() const { return m_state == State::Executing; }

private:
    enum class State { Ready, Executing, Finished };

    explicit QLBlockOperation(std::function<void()> block) : m_block(std::move(block)) {}

    std::function<void()> m_block;
    std::atomic<State> m_state { State::Ready };
    std::atomic<bool> m_cancelled { false };
};
