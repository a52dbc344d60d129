/*
 * Sends the trading client's requests and hands each reply to the delegate of its family. A number
 * from 1 to 14 names the request and later selects the case that handles its answer: 1 to 11 go to
 * the trading server through send or placeOrder and return as text, 12 to 14 go to the community
 * service and return as JSON. Parsed records are stored in QVTradeData before the delegate is
 * told, since the screens read them from there. A login starts the heartbeat; destroy() ends the
 * visit, and m_visit keeps late trading replies out of the next one.
 */
#include "trading/QVTradeHttp.h"

#include "AFLib/libs/http/QLHTTPRequestOperation.h"
#include "community/CommunityRequest.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/Value.h"
#include "trading/QVTradeData.h"
#include "trading/QVTradeQueryEncoding.h"
#include "trading/QVTradeRecord.h"
#include "trading/QVTradeTextRequest.h"

#include <algorithm>

namespace {

ns::SharedInstance<QVTradeHttp> s_sharedQVTradeHttp;

// The user id travels in plain: escaped, so that no character of it can
// end the value or start another field.
std::string escapedUser(const std::string& user) { return ns::percentEscape(user, {}, "!*'();:@&=+$,/?#[]%"); }

// Locking keeps the delegate alive for the length of the call; one that has gone is skipped
// silently.
template <typename Delegate, typename Call>
void tell(const std::weak_ptr<Delegate>& delegate, Call call)
{
    if (auto target = delegate.lock())
        call(*target);
}

// The heartbeat's and the logout's URL: the login's server and page.
std::string indexUrl(const char* field, const std::vector<std::string>& values)
{
    // All values are joined into a single encoded query value under `field`, so the order in
    // `values` matters: user, then token for the heartbeat.
    return ns::format("http://%@:%@/index.aspx?%@=%@", QVTradeData::manager()->host(),
        ns::Configuration::shared().integer("trading.orderPort", 8078), field,
        QVTradeQueryEncoding::queryValue(values));
}

// Type 14 has no case of its own and takes the default path.
const char* pathOf(int type)
{
    switch (type) {
    case 12: return "/society/simulated_trade/register.php";
    case 13: return "/society/simulated_trade/find_password.php";
    default: return "/society/simulated_trade/server_config.php";
    }
}

}  // namespace

std::shared_ptr<QVTradeHttp> QVTradeHttp::manager() { return s_sharedQVTradeHttp.get(); }

void QVTradeHttp::resetShared()
{
    // Another holder may keep the old object alive after the reset, so its heartbeat is stopped
    // explicitly.
    if (auto old = s_sharedQVTradeHttp.get())
        old->stopTimer();
    s_sharedQVTradeHttp.reset();
}

// The timer's callback holds a plain `this`, so it must not fire once the object is gone.
QVTradeHttp::~QVTradeHttp()
{
    if (m_timer)
        m_timer->invalidate();
}

// Trading requests are counted by the operations still alive, logouts and community requests by
// their own counters. Two live operations, one expired, one logout and one community request give
// 4.
std::size_t QVTradeHttp::requestsInFlight() const
{
    auto live = [](const auto& op) { return !op.expired(); };
    return std::count_if(m_inFlight.begin(), m_inFlight.end(), live) + m_logoutsInFlight + m_communityInFlight;
}

// ---- Requests

void QVTradeHttp::httpTradeLogin()
{
    // The server ends a user's session at a logout, whenever it arrives: a
    // login sent before the last logout was answered could lose its new
    // session to it.
    if (m_logoutsInFlight > 0) {
        // A flag and not a queue: several logins made while waiting become one. User and password
        // are read when that login is finally sent, not now.
        m_loginWaits = true;
        return;
    }
    auto data = QVTradeData::manager();
    send(1,
        ns::format(QVTradeData::baseUrlStr(1), data->host(),
            QVTradeQueryEncoding::queryValue({ data->USER(), data->PASSWORD() })));
}

void QVTradeHttp::httpTradeUserData()
{
    auto data = QVTradeData::manager();
    send(2, ns::format(QVTradeData::baseUrlStr(2), data->host(), escapedUser(data->USER())));
}

void QVTradeHttp::httpTradeTata(int type)
{
    // Any type other than 4 or 5 is treated as 3, the positions. The reply is then handled under
    // the corrected type.
    if (type != 4 && type != 5)
        type = 3;
    // The server's own numbering of the lists: 3, 4 and 5 become "1", "2" and "3".
    const char* kind = type == 4 ? "2" : type == 5 ? "3" : "1";
    auto data = QVTradeData::manager();
    send(type, ns::format(QVTradeData::baseUrlStr(type), data->host(), escapedUser(data->USER()), kind));
}

void QVTradeHttp::placeOrder(int type, const std::vector<std::string>& fields)
{
    // The type picks the address here and, when the answer comes, the delegate method; the fields
    // are sent in the caller's order.
    send(type,
        ns::format(
            QVTradeData::baseUrlStr(type), QVTradeData::manager()->host(), QVTradeQueryEncoding::queryValue(fields)));
}

void QVTradeHttp::httpTradeRegisterWithExcode(const std::string& excode) { sendCommunity(12, excode); }

void QVTradeHttp::httpTradeRetrievePasswordWithExcode(const std::string& excode) { sendCommunity(13, excode); }

void QVTradeHttp::getTradeConfig() { sendCommunity(14, {}); }

void QVTradeHttp::send(int type, const std::string& url)
{
    ns::requireMainThread();
    std::weak_ptr<QVTradeHttp> weak = weak_from_this();
    // Remembered at sending time: destroy() raises m_visit, so a reply whose number no longer
    // matches is dropped without reaching a screen.
    unsigned visit = m_visit;
    if (QVTradeData::manager()->host().empty()) {
        // No accepted trading server: nothing can be sent.
        ns::RunLoop::main().post([weak, type, visit] {
            // Posted to the run loop so that the caller has returned before its failure callback
            // runs, as with a request that really went out.
            if (auto self = weak.lock(); self && self->m_visit == visit)
                self->httpTradeFailureWithHttpType(type);
        });
        return;
    }
    track(QVTradeTextRequest::get(url, [weak, type, visit](const QVTradeTextRequest::Reply& reply) {
        auto self = weak.lock();
        if (!self || self->m_visit != visit)
            return;
        // Being reached is enough for the success path, even when the reply has no text; the
        // handler gets nullopt and decides by type.
        if (reply.reached)
            self->httpTradeFinashWithHttpType(type, reply.text);
        else
            self->httpTradeFailureWithHttpType(type);
    }));
}

void QVTradeHttp::track(std::shared_ptr<QLHTTPRequestOperation> operation)
{
    // Finished operations leave only expired pointers behind; dropping them on each new request
    // keeps the list from growing through hours of polling.
    std::erase_if(m_inFlight, [](const auto& op) { return op.expired(); });
    m_inFlight.push_back(std::move(operation));
}

void QVTradeHttp::sendCommunity(int type, const std::string& excode)
{
    ns::requireMainThread();
    AFUtils::QueryFields fields;
    std::string signingId;
    // The configuration is asked for without a user, so it carries no id or token and the signing
    // id stays empty.
    if (type == 14) {
        fields = { { "time", "" }, { "key", "" } };
    } else {
        signingId = CommunityRequest::userToken();
        fields = { { "user_id", CommunityRequest::userId() }, { "excode", excode }, { "token", signingId },
            { "time", "" }, { "key", "" } };
    }
    // Lowered again in the reply, before the delegate is told, so a screen that sends its next
    // request from the callback sees a correct count. No visit number is kept here: destroy() does
    // not drop community replies.
    ++m_communityInFlight;
    std::weak_ptr<QVTradeHttp> weak = weak_from_this();
    CommunityRequest::post(
        pathOf(type), std::move(fields), signingId, [weak, type](const CommunityRequest::Reply& reply) {
            auto self = weak.lock();
            if (!self)
                return;
            --self->m_communityInFlight;
            bool answered = reply.outcome == CommunityRequest::Outcome::Success
                || reply.outcome == CommunityRequest::Outcome::Refusal;
            // A reply that is no JSON object is a failure too, so no screen waits for it.
            if (answered)
                self->httpTradeFinishWithHttpType(type, reply.body);
            else
                self->httpTradeFailureWithHttpType(type);
        });
}

// ---- Session

void QVTradeHttp::startTimer()
{
    ns::requireMainThread();
    // A second call while the heartbeat runs changes nothing and sends no extra beat.
    if (m_timer)
        return;
    m_timer = ns::Timer::scheduled(kHeartbeatInterval, true, [this](ns::Timer&) { onTimer(); });
    // The repeating timer first fires after a full interval, so the first beat is made by hand.
    onTimer();
}

void QVTradeHttp::stopTimer()
{
    if (!m_timer)
        return;
    m_timer->invalidate();
    m_timer.reset();
    ns::log(" httpTrade stopTimer ");
}

void QVTradeHttp::httpTradeActive()
{
    auto data = QVTradeData::manager();
    if (data->host().empty())
        return;
    std::string url = indexUrl("active", { data->USER(), data->TOKEN() });
    std::weak_ptr<QVTradeHttp> weak = weak_from_this();
    unsigned visit = m_visit;
    // Tracked like other requests, so destroy() cancels it. Whether the server was reached is not
    // looked at; only the text counts.
    track(QVTradeTextRequest::get(url, [weak, visit](const QVTradeTextRequest::Reply& reply) {
        auto self = weak.lock();
        if (self && self->m_visit == visit)
            self->heartbeatReply(reply.text);
    }));
}

void QVTradeHttp::heartbeatReply(const std::optional<std::string>& reply)
{
    // Only the exact code ends the session. No text at all, as well as any other answer, leaves it
    // running until the next beat.
    if (reply != kSessionLost)
        return;
    ns::log(" trade session lost");
    // The server has already dropped the session, so clearing this keeps a later httpTradeLogout
    // from sending a logout for it. Timers and secrets are dealt with before the screen is told,
    // so that it finds the session fully closed.
    m_sessionOpen = false;
    stopTimer();
    auto data = QVTradeData::manager();
    data->stopTimer();
    data->clearSecrets();
    tell(m_loginDelegate, [](QVTradeLoginDelegate& d) { d.httpTradeActiveError(kSessionLost); });
}

void QVTradeHttp::httpTradeLogout()
{
    auto data = QVTradeData::manager();
    // A logout is sent only for a session that a login opened. Calling this twice sends one
    // request, because m_sessionOpen is cleared below.
    if (m_sessionOpen && !data->USER().empty() && !data->host().empty()) {
        // Not cancelled by a later destroy(); a login waits for it (see httpTradeLogin).
        ++m_logoutsInFlight;
        std::weak_ptr<QVTradeHttp> weak = weak_from_this();
        // The address is built while the user id is still there; clearSecrets comes after. The
        // operation is not handed to track(), which is why destroy() cannot cancel it.
        QVTradeTextRequest::get(indexUrl("logout", { data->USER() }), [weak](const QVTradeTextRequest::Reply& reply) {
            ns::logf(" httpTradeLogout = %@", reply.text.value_or(""));
            // A logout that failed counts as ended too, otherwise a waiting login would never be
            // sent.
            if (auto self = weak.lock())
                self->logoutEnded();
        });
    }
    m_sessionOpen = false;
    data->clearSecrets();
}

void QVTradeHttp::logoutEnded()
{
    if (m_logoutsInFlight > 0)
        --m_logoutsInFlight;
    // With two logouts on their way, the first answer only lowers the count to 1; the login goes
    // out after the second.
    if (m_logoutsInFlight == 0 && m_loginWaits) {
        m_loginWaits = false;
        httpTradeLogin();
    }
}

void QVTradeHttp::destroy()
{
    ns::requireMainThread();
    stopTimer();
    // A login still waiting belongs to the visit being left, so the end of the logout must not
    // send it.
    m_loginWaits = false;
    // Replies still on their way belong to the visit that ends here.
    ++m_visit;
    // m_visit has already been raised, so a callback that a cancel sets off finds another number
    // and tells no screen.
    for (const auto& weak : m_inFlight)
        if (auto operation = weak.lock())
            operation->cancel();
    m_inFlight.clear();
    // Comes last, after the cancelling, so that the logout is the one trading request left on its
    // way.
    httpTradeLogout();
}

// ---- Replies

void QVTradeHttp::httpTradeFinashWithHttpType(int type, const std::optional<std::string>& reply)
{
    auto data = QVTradeData::manager();
    switch (type) {
    case 1: {
        std::string text = reply.value_or("");
        if (ns::hasPrefix(text, "OK")) {
            // "OK", one separator, then the token.
            data->setTOKEN(text.size() > 3 ? text.substr(3) : std::string());
            m_sessionOpen = true;
            // The heartbeat's address carries the token, so the token has to be stored before the
            // timer starts.
            startTimer();
            tell(m_loginDelegate, [](QVTradeLoginDelegate& d) { d.httpTradeLoginFinash("OK"); });
        } else {
            // Whatever does not start with "OK" is passed on unchanged as the server's code, an
            // empty text included; no session is opened.
            tell(m_loginDelegate, [&](QVTradeLoginDelegate& d) { d.httpTradeLoginFinash(text); });
        }
        break;
    }
    case 2: {
        // Unlike the lists below, a missing text counts as a failure here, which ends the holdings
        // tab's chain.
        if (!reply) {
            tell(m_holdDelegate, [](QVTradeHoldViewDelegate& d) { d.httpTradeUserDataFailure(); });
            break;
        }
        auto account = QVTradeRecord::fromLine(QVTradeRecord::Kind::Account, *reply);
        // A line that cannot be parsed leaves the previous account in place. The delegate is still
        // told of success, so the positions are asked for all the same.
        if (account)
            data->setUserDataDict(std::move(*account));
        tell(m_holdDelegate, [](QVTradeHoldViewDelegate& d) { d.httpTradeUserDataFinash(); });
        break;
    }
    case 3:
        // A missing text is read as an empty one, and the stored list is replaced either way
        // before the delegate reads it.
        data->setHoldArray(QVTradeRecord::listFromReply(QVTradeRecord::Kind::Position, reply.value_or("")));
        tell(m_holdDelegate, [](QVTradeHoldViewDelegate& d) { d.httpTradeHoldFinash(); });
        break;
    case 4:
        data->setOrderArray(QVTradeRecord::listFromReply(QVTradeRecord::Kind::Order, reply.value_or("")));
        tell(m_orderDelegate, [](QVTradeOrderViewDelegate& d) { d.httpTradeOrderFinash(); });
        break;
    case 5:
        data->setHistroyArray(QVTradeRecord::listFromReply(QVTradeRecord::Kind::ClosedTrade, reply.value_or("")));
        tell(m_historyDelegate, [](QVTradeHistoryViewDelegate& d) { d.httpTradeHistoryFinash(); });
        break;
    case 6:
    case 7:
    case 8:
    case 9:
        // The four order types share one callback that gets the bare code; the ticket is not told
        // which type it answers.
        tell(m_openCloseDelegate,
            [&](QVTradeOpenCloseViewDelegate& d) { d.httpTradeOpenCloseFinash(reply.value_or("")); });
        break;
    case 10:
        tell(m_holdDelegate, [&](QVTradeHoldViewDelegate& d) { d.httpTradeHoldCancelledFinash(reply.value_or("")); });
        break;
    case 11:
        tell(
            m_orderDelegate, [&](QVTradeOrderViewDelegate& d) { d.httpTradeOrderCancelledFinash(reply.value_or("")); });
        break;
    default: break;
    }
}

void QVTradeHttp::httpTradeFinishWithHttpType(int type, const ns::Value& reply)
{
    // Only the community types come through here. The body goes on as it came, and a refusal takes
    // this path as well.
    switch (type) {
    case 12: tell(m_registerDelegate, [&](QVTradeRegisterDelegate& d) { d.httpTradeRegisterFinish(reply); }); break;
    case 13:
        tell(m_retrievePwdDelegate, [&](QVTradeRetrievePwdDelegate& d) { d.httpTradeRetrievePwdFinish(reply); });
        break;
    case 14: tell(m_configDelegate, [&](QVTradeConfigDelegate& d) { d.httpTradeConfigFinish(reply); }); break;
    default: break;
    }
}

void QVTradeHttp::httpTradeFailureWithHttpType(int type)
{
    // Covers all types from 1 to 14, trading and community alike, so each request that can fail
    // has a callback to end its screen's waiting. Stored records are left as they were.
    switch (type) {
    case 1: tell(m_loginDelegate, [](QVTradeLoginDelegate& d) { d.httpTradeLoginFailure(); }); break;
    case 2: tell(m_holdDelegate, [](QVTradeHoldViewDelegate& d) { d.httpTradeUserDataFailure(); }); break;
    case 3: tell(m_holdDelegate, [](QVTradeHoldViewDelegate& d) { d.httpTradeHoldFailure(); }); break;
    case 4: tell(m_orderDelegate, [](QVTradeOrderViewDelegate& d) { d.httpTradeOrderFailure(); }); break;
    case 5: tell(m_historyDelegate, [](QVTradeHistoryViewDelegate& d) { d.httpTradeHistoryFailure(); }); break;
    case 6:
    case 7:
    case 8:
    case 9: tell(m_openCloseDelegate, [](QVTradeOpenCloseViewDelegate& d) { d.httpTradeOpenCloseFailure(); }); break;
    case 10: tell(m_holdDelegate, [](QVTradeHoldViewDelegate& d) { d.httpTradeHoldCancelledFailure(); }); break;
    case 11: tell(m_orderDelegate, [](QVTradeOrderViewDelegate& d) { d.httpTradeOrderCancelledFailure(); }); break;
    case 12: tell(m_registerDelegate, [](QVTradeRegisterDelegate& d) { d.httpTradeRegisterFailure(); }); break;
    case 13: tell(m_retrievePwdDelegate, [](QVTradeRetrievePwdDelegate& d) { d.httpTradeRetrievePwdFailure(); }); break;
    case 14: tell(m_configDelegate, [](QVTradeConfigDelegate& d) { d.httpTradeConfigFailure(); }); break;
    default: break;
    }
}
