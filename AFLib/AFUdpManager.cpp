/*
 * Keeps a UDP subscription to the push server going and hands the received quotes to the app. A
 * request stores the shared mode and code, sends "1001," with the code and starts a repeating
 * heartbeat. Datagrams are parsed on the socket's queue, checked for their sender on the main
 * thread, then posted as notifications and passed to AFMarketNetData. Requests made with a user
 * are remembered in order, so ending the newest brings back the one before it. Ending the feed or
 * going to the background sends "3001" and drops the socket.
 */
#include "AFLib/AFUdpManager.h"

#include "AFLib/AFMarketNetData.h"
#include "AFLib/AFQuoteParser.h"
#include "AFLib/AFUtils.h"
#include "AFLib/libs/sockets/AsyncUdpSocket.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/foundation/Timer.h"

#include <sys/socket.h>

#include <algorithm>

namespace {

ns::SharedInstance<AFUdpManager> s_sharedAFUdpManager;

// What the last initUdpAndStart asked for; every client of the feed shares it.
int s_mode { AFUdpManager::kModeListAndDetail };
std::string s_code;

// "3001" may wait this long to leave before its socket closes anyway.
constexpr double kEndTimeout = 2.0;

// The system's receive buffer asked for: about 2,000 pushed quotes.
constexpr int kReceiveBufferBytes = 1 << 20;

using QuoteBatch = std::shared_ptr<const std::vector<AFQuote>>;

}  // namespace

std::shared_ptr<AFUdpManager> AFUdpManager::udpManager()
{
    std::shared_ptr<AFUdpManager> manager = s_sharedAFUdpManager.get();
    // The socket is made here and not in a constructor because udpInit uses weak_from_this, which
    // is empty until a shared_ptr owns the object. The flag belongs to the instance, so a manager
    // made after a reset gets its own socket.
    std::call_once(manager->m_initOnce, [&] { manager->udpInit(); });
    return manager;
}

void AFUdpManager::resetUdpManager()
{
    s_sharedAFUdpManager.reset();
    // Mode and code live outside the instance, so dropping the manager alone would leave the last
    // subscription's values behind.
    s_mode = kModeListAndDetail;
    s_code.clear();
}

AFUdpManager::~AFUdpManager()
{
    // stopTimer requires the main thread, so the last reference to the manager must be released
    // there.
    stopTimer();
}

std::span<const AFQuote> AFUdpManager::quotesOf(const ns::Notification& notification)
{
    // The pointer form of any_cast gives null for a payload of another type, which then reads as
    // no quotes. The span points into the shared batch and is valid only while the notification or
    // another copy of its payload lives.
    const QuoteBatch* batch = std::any_cast<QuoteBatch>(&notification.payload);
    return batch && *batch ? std::span<const AFQuote>(**batch) : std::span<const AFQuote>();
}

ns::Notification AFUdpManager::quotesNotification(std::string_view name, const void* sender,
                                                  std::vector<AFQuote> quotes)
{
    ns::Notification notification;
    notification.name = name;
    notification.object = sender;
    // The batch is held by shared pointer, so copies of the notification share one vector instead
    // of copying the quotes.
    notification.payload = QuoteBatch(std::make_shared<const std::vector<AFQuote>>(std::move(quotes)));
    return notification;
}

int AFUdpManager::mode() { return s_mode; }

std::string AFUdpManager::code() { return s_code; }

void AFUdpManager::initUdpAndStart(int mode, std::string code)
{
    ns::requireMainThread();
    s_mode = mode;
    s_code = std::move(code);
    udpStart();
}

void AFUdpManager::initUdpAndStart(int mode, std::string code, User user)
{
    ns::requireMainThread();
    // Keeps at most one wish per user, with the newest at the back: a user who asks again moves to
    // the end with the new mode and code.
    std::erase_if(m_wishes, [user](const Wish& wish) { return wish.user == user; });
    m_wishes.push_back({ user, mode, code });
    initUdpAndStart(mode, std::move(code));
}

void AFUdpManager::udpEnd(User user)
{
    ns::requireMainThread();
    auto wish = std::find_if(m_wishes.begin(), m_wishes.end(), [user](const Wish& w) { return w.user == user; });
    if (wish == m_wishes.end())
        return;
    // Worked out before the erase, which invalidates the iterator.
    bool wasNewest = wish + 1 == m_wishes.end();
    m_wishes.erase(wish);
    if (m_wishes.empty()) {
        udpEnd();
        return;
    }
    // If A asked first and B second, ending B subscribes for A again, while ending A leaves B's
    // feed untouched. The overload without a user is called because it does not change the wishes.
    if (wasNewest)
        initUdpAndStart(m_wishes.back().mode, m_wishes.back().code);
}

void AFUdpManager::udpStart()
{
    ns::requireMainThread();
    udpCommand();
    startTimer();
}

void AFUdpManager::udpCommand()
{
    ns::requireMainThread();
    // udpHeartbeat measures its wait from this stamp, so each subscription restarts the count.
    m_lastDataUnixTime = AFUtils::localUnixTime();
    if (!m_udpSocket)
        udpInit();
    m_isUdp = true;
    // Must come before the send, which takes its host and port from m_pushServer. Reading the
    // configuration here lets a changed host apply from the next subscription.
    m_pushServer.use(UdpServerEndpoint::configured(ns::Configuration::shared().string("market.pushHost"), kPushPort));
    send("1001," + s_code, -1);
}

void AFUdpManager::udpHeartbeat()
{
    ns::requireMainThread();
    appActive();
    // While the stamp is younger than kResubscribeAfter a plain "2001" is enough; after that the
    // full subscription is sent again, which also renews the stamp.
    if (AFUtils::localUnixTime() - m_lastDataUnixTime < kResubscribeAfter)
        send("2001", -1);
    else
        udpCommand();
}

void AFUdpManager::startTimer()
{
    ns::requireMainThread();
    stopTimer();
    // The manager owns the timer, so a strong capture would form a cycle and keep both alive.
    std::weak_ptr<AFUdpManager> weak = weak_from_this();
    m_timer = ns::Timer::scheduled(kHeartbeatInterval, true, [weak](ns::Timer&) {
        if (auto self = weak.lock())
            self->udpHeartbeat();
    });
}

void AFUdpManager::stopTimer()
{
    ns::requireMainThread();
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
}

void AFUdpManager::udpEnd()
{
    ns::requireMainThread();
    // Drops the wishes of all users: this overload ends the feed for everyone, not just for one
    // client.
    m_wishes.clear();
    stopTimer();
    sendEndAndClose();
    // Clearing the flag stops appActive from reopening the feed and makes late datagrams be
    // ignored.
    m_isUdp = false;
}

void AFUdpManager::appBackground()
{
    ns::requireMainThread();
    stopTimer();
    // Unlike udpEnd, this leaves m_isUdp and the wishes alone, so appActive can resume with the
    // same mode and code.
    sendEndAndClose();
}

void AFUdpManager::appActive()
{
    ns::requireMainThread();
    // Acts only when the feed is wanted but its socket is gone, so calling it on every heartbeat
    // does not subscribe again needlessly.
    if (!m_udpSocket && m_isUdp)
        udpStart();
}

// ---- Socket

void AFUdpManager::udpInit()
{
    // The socket's own queue reads each datagram into a quote, so that the
    // main queue gets records, and only those that are quotes. The filter
    // answers at once on that queue, so the main loop does the reading in
    // place while the queue is idle: a burst costs one wake-up.
    gcd::QueuePtr socketQueue = gcd::Queue::serial("AFUdpManager");
    m_udpSocket = AsyncUdpSocket::create(weak_from_this(), gcd::Queue::main(), socketQueue);
    m_udpSocket->setReceiveFilter(
        [](const ns::Data& data, const ns::Data&, std::any& context) {
            std::optional<AFQuote> quote = AFQuoteParser::parseQuote(
                std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
            if (!quote)
                return false;
            context = std::move(*quote);
            return true;
        },
        socketQueue, false);
    ns::Error error;
    // Port 0 lets the system pick any free local port.
    if (!m_udpSocket->bindToPort(0, &error)) {
        ns::logf(" --------- udp bind error: %@ --------- ", error.localizedDescription());
        return;
    }
    // Reading waits while the main thread draws a frame (several ms): the
    // system's buffer must hold the quotes that arrive meanwhile. The
    // default holds about 250; the system may grant less than asked.
    m_udpSocket->performBlock([sock = m_udpSocket.get()] {
        // A descriptor of -1 means there is no socket for that address family.
        for (int fd : { sock->socket4FD(), sock->socket6FD() }) {
            if (fd != -1)
                setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReceiveBufferBytes, sizeof kReceiveBufferBytes);
        }
    });
    if (!m_udpSocket->beginReceiving(&error))
        ns::logf(" --------- udp receive error: %@ --------- ", error.localizedDescription());
}

bool AFUdpManager::isFromPushServer(const ns::Data& address) const { return m_pushServer.isFrom(address); }

void AFUdpManager::send(std::string_view command, double timeout)
{
    if (m_udpSocket)
        m_udpSocket->sendData(ns::Data(command.begin(), command.end()), m_pushServer.endpoint().host,
                              m_pushServer.endpoint().port,
                              timeout, 0);
}

void AFUdpManager::sendEndAndClose()
{
    if (!m_udpSocket)
        return;
    send("3001", kEndTimeout);
    // The socket keeps itself alive until "3001" has left, so the server
    // stops pushing to a port that nobody reads any more.
    m_udpSocket->closeAfterSending();
    // With the member empty, the next udpCommand makes a new socket, and datagrams still delivered
    // by the old one fail the identity test in the receive callback.
    m_udpSocket.reset();
}

// ---- AsyncUdpSocketDelegate

void AFUdpManager::udpSocketDidReceiveDatagrams(AsyncUdpSocket& sock, std::span<AsyncUdpDatagram> datagrams)
{
    ns::requireMainThread();
    // A socket on its way out may still hand over what it had read; and only
    // the push server may move quotes.
    if (&sock != m_udpSocket.get() || !m_isUdp)
        return;
    std::vector<AFQuote> quotes;
    quotes.reserve(datagrams.size());
    for (AsyncUdpDatagram& datagram : datagrams) {
        // The filter left the parsed quote here; it is moved out, so the datagram's context must
        // not be read for it afterwards.
        AFQuote* quote = std::any_cast<AFQuote>(&datagram.filterContext);
        if (quote && isFromPushServer(datagram.address))
            quotes.push_back(std::move(*quote));
    }
    if (quotes.empty())
        return;
    ns::Notification notification = quotesNotification(kNotifList, this, std::move(quotes));
    ns::NotificationCenter& center = ns::NotificationCenter::defaultCenter();
    if (s_mode == kModeListAndDetail || s_mode == kModeList)
        center.post(notification);
    // In the combined mode both names are posted, list first, reusing one notification and its
    // batch.
    if (s_mode == kModeListAndDetail || s_mode == kModeDetail) {
        notification.name = kNotifDetail;
        center.post(notification);
    }
    // Runs in every mode, after the observers have been posted to; the local notification keeps
    // the span's quotes alive during the call.
    AFMarketNetData::manager()->listDataRefershWithQuotes(quotesOf(notification));
}

void AFUdpManager::udpSocketDidConnectToAddress(AsyncUdpSocket&, const ns::Data&)
{
    ns::requireMainThread();
    ns::log(" --------- udp connected --------- ");
}

void AFUdpManager::udpSocketDidNotConnect(AsyncUdpSocket&, const ns::Error& error)
{
    ns::requireMainThread();
    ns::logf(" --------- udp not connected: %@ --------- ", error.localizedDescription());
}

void AFUdpManager::udpSocketDidSendDataWithTag(AsyncUdpSocket&, long tag)
{
    ns::requireMainThread();
    ns::logf(" --------- udp sent %ld --------- ", tag);
}

void AFUdpManager::udpSocketDidNotSendDataWithTagDueToError(AsyncUdpSocket&, long tag, const ns::Error& error)
{
    ns::requireMainThread();
    ns::logf(" --------- udp send %ld failed: %@ --------- ", tag, error.localizedDescription());
}

void AFUdpManager::udpSocketDidClose(AsyncUdpSocket&, const std::optional<ns::Error>& error)
{
    ns::requireMainThread();
    ns::logf(" --------- udp closed%@ --------- ", error ? ": " + error->localizedDescription() : std::string());
}
