/*
 * Checks the user's price warnings against market quotes on a repeating timer. A tick loads the
 * stored warnings if needed, requests quotes for their codes, and matches each quote in the reply
 * to a warning. Conditions that are met are stored as messages, shown as local notifications and
 * switched off, so each fires once. m_dataStatu at 0 asks for the warnings to be read again, and
 * m_isNet keeps a second request from starting while one is running.
 */
#include "community/M1004PriceSharedata.h"

#include "AFLib/AFUtils.h"
#include "AFLib/AppSetting.h"
#include "AFLib/libs/http/QLHTTPRequestOperation.h"
#include "community/PriceWarningRow.h"
#include "community/PriceWarningStore.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Timer.h"
#include "platform/uikit/Application.h"

#include <vector>

namespace {

// Returned by reference, so that App can fill the holder and resetApp can empty it.
std::shared_ptr<M1004PriceSharedata>& sharedChecker()
{
    static std::shared_ptr<M1004PriceSharedata> checker;
    return checker;
}

}  // namespace

std::shared_ptr<M1004PriceSharedata> M1004PriceSharedata::App()
{
    if (!sharedChecker())
        sharedChecker() = std::make_shared<M1004PriceSharedata>();
    return sharedChecker();
}

void M1004PriceSharedata::resetApp() { sharedChecker().reset(); }

M1004PriceSharedata::~M1004PriceSharedata()
{
    if (m_timer)
        m_timer->invalidate();
}

void M1004PriceSharedata::startCheckData()
{
    if (!m_timer) {
        // The checker owns the timer, so a strong pointer in the block would form a cycle and the
        // destructor would never run.
        m_timer = ns::Timer::scheduled(kCheckInterval, true, [weak = weak_from_this()](ns::Timer&) {
            if (auto self = weak.lock())
                self->dataCheck();
        });
        m_timer->setTolerance(kCheckTolerance);
    }
    // Runs on each call, also when the timer already exists: a start brings the next check forward
    // to now.
    m_timer->setFireDate(ns::Clock::current().monotonic());
}

// The cast cuts off the fraction, so 0.5 counts as 0 and causes a reload.
void M1004PriceSharedata::setDataStatu(float statu) { m_dataStatu = static_cast<int>(statu); }

void M1004PriceSharedata::dataCheck()
{
    if (m_dataStatu == 0) {
        ns::Value stored = PriceWarningStore::warnings();
        m_dataStatu = 1;
        // An empty store becomes null while the status is already 1, so later ticks stop at the
        // check below and do not read the store until the status is set to 0 again.
        m_dataArry = stored.empty() ? ns::Value() : std::move(stored);
        if (m_dataArry.is_null())
            return;
    }
    if (!m_dataArry.is_array() || m_dataArry.empty()) {
        ns::log(" DataArry = nil");
        return;
    }
    // A tick during a running request is skipped. The reload above may still have replaced
    // m_dataArry by then, which is why checkResult looks warnings up by code and not by the order
    // sent.
    if (m_isNet)
        return;
    std::string codeList;
    // Two warnings give "excode1|code1,excode2|code2", with the comma only between entries.
    for (std::size_t i = 0; i < m_dataArry.size(); ++i)
        codeList += (i ? "," : "") + ns::stringForKey(m_dataArry[i], "excode") + "|" +
                    ns::stringForKey(m_dataArry[i], "code");
    httpMarketWarningDataLoad(codeList);
}

void M1004PriceSharedata::httpMarketWarningDataLoad(const std::string& codeList)
{
    m_isNet = true;
    // The URL carries the market token: only the code list is logged.
    ns::logf("price warnings: checking %@", codeList);
    std::string url = AFUtils::marketUrl("/custom.php", { { "excode", "custom" }, { "code", codeList } }, "custom",
                                         AppSetting::manager()->httpUnixTime());
    auto operation = QLHTTPRequestOperation::initWithRequest(net::URLRequest(net::URL::fromString(url)));
    std::weak_ptr<M1004PriceSharedata> weak = weak_from_this();
    operation->setCompletionBlockWithSuccess(
        [weak](QLHTTPRequestOperation& operation, const QLResponseObject&) {
            auto self = weak.lock();
            if (!self)
                return;
            ns::Data body = operation.responseData().value_or(ns::Data());
            std::optional<ns::Value> rows =
                ns::JsonSerialization::JSONObjectWithData(std::string(body.begin(), body.end()));
            if (rows && rows->is_array()) {
                self->m_requestArray = std::move(*rows);
                self->checkResult();
            }
            // Cleared for an unusable reply as well, or no later tick would send a request.
            self->m_isNet = false;
        },
        [weak](QLHTTPRequestOperation&, const ns::Error&) {
            if (auto self = weak.lock())
                self->m_isNet = false;
        });
    operation->start();
}

void M1004PriceSharedata::checkResult()
{
    if (!m_requestArray.is_array() || m_requestArray.empty())
        return;
    for (const ns::Value& row : m_requestArray) {
        std::optional<PriceWarningRow> quote = PriceWarningRow::read(row);
        if (!quote)
            continue;
        for (std::size_t place = 0; m_dataArry.is_array() && place < m_dataArry.size(); ++place) {
            // The place is searched anew for each quote because judging may erase an entry and
            // shift the rest. Only the first warning with the code is judged, and the break leaves
            // the loop before the index can go stale.
            if (ns::stringForKey(m_dataArry[place], "code") == quote->code) {
                judgeMenteData(*quote, row, place);
                break;
            }
        }
    }
}

void M1004PriceSharedata::judgeMenteData(const PriceWarningRow& quote, const ns::Value& row, std::size_t place)
{
    // A working copy; it is written back only if something fired.
    ns::Value record = m_dataArry[place];
    const float last = quote.last;
    const float lastClose = quote.lastClose;

    std::vector<PriceWarningStore::Fired> fired;
    // Counts the conditions still waiting. One that is already off or fires now takes one away,
    // and at 0 the warning leaves the list.
    int remaining = 3;
    auto fire = [&](const std::string& info) {
        std::string title = ns::format("[%@],最新价 %@", quote.name, quote.lastText);
        // The time stored is the quote's own, not the moment of the check.
        PriceWarningStore::prependMessage({ { "title", title }, { "info", info }, { "time", quote.quoteTime } });
        notificationShow(info, title, row);
    };
    auto condition = [&](const char* statusKey, auto met, auto infoOf) {
        // Only the text "0" means off.
        if (ns::stringForKey(record, statusKey) == "0") {
            --remaining;
            return;
        }
        const std::string thresholdKey = PriceWarningStore::thresholdKeyOf(statusKey);
        const std::string threshold = ns::stringForKey(record, thresholdKey);
        if (!met(ns::floatValue(threshold)))
            return;
        // The threshold was copied before the record is blanked here, so the message and the fired
        // list still carry the value the user set.
        fire(infoOf(threshold));
        record[statusKey] = "0";
        record[thresholdKey] = "";
        fired.push_back({ statusKey, threshold });
        --remaining;
    };

    // Equality fires: a price of 10.5 meets a set price of 10.5 here and in the next condition.
    condition(
        "up_to_data_statu", [&](float set) { return set <= last; },
        [](const std::string& set) { return ns::format("最新价格高于或等于预警价格%@", set); });
    condition(
        "down_to_data_statu", [&](float set) { return set >= last; },
        [](const std::string& set) { return ns::format("最新价格低于或等于预警价格%@", set); });
    // Without a previous close there is no change rate: the condition waits.
    const float rate = (last - lastClose) / lastClose * 100.0f;
    // Either direction counts: a last price of 95 after a close of 100 is -5 percent and meets a
    // set value of 3. The close is tested first, so a rate divided by zero is never compared.
    condition(
        "updownrate_to_data_statu", [&](float set) { return lastClose > 0 && (rate >= set || -rate >= set); },
        [&](const std::string& set) {
            // The inner call builds the pattern: 2 decimals give "%.2f", which then turns -5 into
            // "-5.00".
            std::string rateText = ns::format(ns::format("%%.%df", quote.decimal), rate);
            ns::logf("price warnings: rate %@, set %@", rateText, set);
            return ns::format("涨跌幅%@%@, 涨跌幅大于或等于设定涨跌幅%@%@", rateText, "%", set, "%");
        });

    if (fired.empty())
        return;
    // The list in memory is updated at once, so a second quote for this warning in the same reply
    // does not fire the condition again.
    if (remaining > 0)
        m_dataArry[place] = record;
    else
        m_dataArry.erase(m_dataArry.begin() + static_cast<std::ptrdiff_t>(place));
    // Makes the next tick read the warnings from the store again, after switchOff has been called
    // below.
    m_dataStatu = 0;
    PriceWarningStore::switchOff(ns::stringForKey(record, "code"), fired);
}

void M1004PriceSharedata::notificationShow(const std::string& info, const std::string& title, const ns::Value& quote)
{
    ui::LocalNotification notification;
    // Due at once. The alert shows only the title; the reason and the raw quote row travel in
    // userInfo.
    notification.fireDate = ns::Clock::current().now();
    notification.alertBody = title;
    notification.soundName = kDefaultSoundName;
    notification.userInfo = { { kWarningKey, info }, { "code", quote } };
    ui::Application::shared().scheduleLocalNotification(std::move(notification));
}
