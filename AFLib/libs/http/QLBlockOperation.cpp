/*
 * Runs the block at most once, even when several threads call start(), because only the caller
 * that swaps Ready for Executing goes on.
 */
#include "AFLib/libs/http/QLBlockOperation.h"

std::shared_ptr<QLBlockOperation> QLBlockOperation::blockOperationWithBlock(std::function<void()> block)
{
    return std::shared_ptr<QLBlockOperation>(new QLBlockOperation(std::move(block)));
}

void QLBlockOperation::start()
{
    // A cancelled operation need not be ready: it goes straight on to finish.
    if (!m_cancelled && !isReady())
        return;
    State ready = State::Ready;
    if (!m_state.compare_exchange_strong(ready, State::Executing))
        return;
    if (!m_cancelled && m_block)
        m_block();
    m_block = nullptr;  // what it held goes with it
    m_state = State::Finished;
    didFinish();
}
