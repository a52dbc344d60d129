#pragma once
// The price-warning checker: every 20 seconds it loads the quotes of every
// instrument with a stored warning in one watch-list request, and for each
// condition met it stores a fired message, schedules a local notification and
// switches that condition off (a warning with all three off is removed).

#include "platform/foundation/Value.h"
#include "shell/PriceWarningService.h"

#include <memory>
#include <string>

namespace ns {
class Timer;
}
struct PriceWarningRow;

class M1004PriceSharedata : public PriceWarningService, public std::enable_shared_from_this<M1004PriceSharedata> {
public:
    static constexpr double kCheckInterval = 20.0;
    // A check may come this much late, with the next wake-up of the app for
    // other work (the home screen's advert strip steps every 3 s), so that an
    // idle app does not wake for it on its own.
    static constexpr double kCheckTolerance = 5.0;
    static constexpr const char* kDefaultSoundName = "UILocalNotificationDefaultSoundName";

    // The process-wide checker.
    static std::shared_ptr<M1004PriceSharedata> App();
    // Tests: stops and drops the shared checker.
    static void resetApp();

    ~M1004PriceSharedata() override;

    // Starts the repeating check once; every call runs a check at the next
    // pass of the run loop.
    void startCheckData() override;
    // 0: reload the stored warnings at the next check.
    void setDataStatu(float statu);
    int dataStatu() const { return m_dataStatu; }

    void dataCheck();
    bool isNet() const { return m_isNet; }

private:
    void httpMarketWarningDataLoad(const std::string& codeList);
    void checkResult();
    void judgeMenteData(const PriceWarningRow& quote, const ns::Value& row, std::size_t place);
    void notificationShow(const std::string& info, const std::string& title, const ns::Value& quote);

    bool m_isNet { false };
    int m_dataStatu { 0 };
    std::shared_ptr<ns::Timer> m_timer;
    ns::Value m_dataArry;      // working copy of the stored warnings; null when none
    ns::Value m_requestArray;  // the last quote reply
};
