#pragma once
// Where the start-up installs the services of the other parts of the app
// (analytics, push, sharing, the account and trading screens, the price-
// warning checker), and where screens find them. The start-up installs the
// real client into every slot a test has not filled with a recorder of its
// own; a slot nobody filled is null, and callers log the call they could
// not make.

#include <memory>

class AccountScreens;
class PriceWarningService;
class PushService;
class SharingService;
class StatsService;
class TradingScreens;

class AppServices {
public:
    static AppServices& shared();
    // Tests: empties every slot.
    static void resetShared();

    std::shared_ptr<StatsService> stats() const { return m_stats; }
    void setStats(std::shared_ptr<StatsService> service) { m_stats = std::move(service); }
    std::shared_ptr<PushService> push() const { return m_push; }
    void setPush(std::shared_ptr<PushService> service) { m_push = std::move(service); }
    std::shared_ptr<SharingService> sharing() const { return m_sharing; }
    void setSharing(std::shared_ptr<SharingService> service) { m_sharing = std::move(service); }
    std::shared_ptr<AccountScreens> accountScreens() const { return m_accountScreens; }
    void setAccountScreens(std::shared_ptr<AccountScreens> screens) { m_accountScreens = std::move(screens); }
    std::shared_ptr<TradingScreens> tradingScreens() const { return m_tradingScreens; }
    void setTradingScreens(std::shared_ptr<TradingScreens> screens) { m_tradingScreens = std::move(screens); }
    std::shared_ptr<PriceWarningService> priceWarnings() const { return m_priceWarnings; }
    void setPriceWarnings(std::shared_ptr<PriceWarningService> service) { m_priceWarnings = std::move(service); }

private:
    std::shared_ptr<StatsService> m_stats;
    std::shared_ptr<PushService> m_push;
    std::shared_ptr<SharingService> m_sharing;
    std::shared_ptr<AccountScreens> m_accountScreens;
    std::shared_ptr<TradingScreens> m_tradingScreens;
    std::shared_ptr<PriceWarningService> m_priceWarnings;
};
