/*
 * Records one product at a time with its callback; presenting again replaces both without calling
 * the earlier callback.
 */
#include "platform/services/StoreProductSheet.h"

#include "platform/foundation/MainThread.h"

namespace svc {

StoreProductSheet& StoreProductSheet::shared()
{
    static StoreProductSheet sheet;
    return sheet;
}

void StoreProductSheet::resetShared() { shared() = StoreProductSheet(); }

void StoreProductSheet::present(std::string itemIdentifier, std::function<void()> finished)
{
    ns::requireMainThread();
    m_presented = std::move(itemIdentifier);
    m_finished = std::move(finished);
}

void StoreProductSheet::finish()
{
    ns::requireMainThread();
    if (!m_presented)
        return;
    // State is cleared before the callback runs, so the callback may present another product
    // without it being wiped afterwards. A second finish() finds nothing presented and returns.
    m_presented.reset();
    auto finished = std::move(m_finished);
    m_finished = nullptr;
    if (finished)
        finished();
}

}  // namespace svc
