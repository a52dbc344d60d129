/*
 * Receives flash items over UDP and passes the accepted ones on as notifications. Starting a user
 * opens the socket if needed, subscribes and runs a repeating timer, whose heartbeat keeps the
 * subscription alive. An incoming datagram is checked for socket and sender, parsed, filtered by
 * level, checked against the ids already held and only then posted. The socket pointer doubles as
 * state: null means the feed was ended or suspended, and m_users decides whether appActive may
 * bring it back.
 */
#include "quotes/M1005Udp.h"

#include "AFLib/libs/sockets/AsyncUdpSocket.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"

namespace {

ns::SharedInstance<M1005Udp> s_sharedM1005Udp;

// "3001" may wait this long to leave before its socket closes anyway.
constexpr double kEndTimeout = 2.0;

// Monotonic time keeps the resubscribe interval right when the device's clock is changed.
double now() { return ns::Clock::current().monotonic(); }

// Gives "" for a missing key and for a value that is not a string, such as a number or null.
std::string text(const ns::Value& item, const char* key)
{
    auto found = item.find(key);
    return found != item.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

std::shared_ptr<M1005Udp> M1005Udp::udpManager()
{
    std::shared_ptr<M1005Udp> manager = s_sharedM1005Udp.get();
    // The setup is kept out of the constructor because udpInit needs weak_from_this, which is
    // empty until a shared_ptr owns the object. The flag belongs to the instance, so a new client
    // after a reset is set up again.
    std::call_once(manager->m_initOnce, [&] { manager->udpInit(); });
    return manager;
}

void M1005Udp::resetUdpManager() { s_sharedM1005Udp.reset(); }

M1005Udp::~M1005Udp() { stopTimer(); }

void M1005Udp::udpInit()
{
    m_udpSocket = AsyncUdpSocket::create(weak_from_this(), gcd::Queue::main());
    ns::Error error;
    // Port 0 lets the system choose a free local port, which localPort reports.
    if (!m_udpSocket->bindToPort(0, &error))
        ns::logf("Error binding to port: %@", error.localizedDescription());
    else if (!m_udpSocket->beginReceiving(&error))
        ns::logf("Error receiving: %@", error.localizedDescription());
    else
        ns::log(" UDP Manage Socket Ready");
}

std::uint16_t M1005Udp::localPort() const { return m_udpSocket ? m_udpSocket->localPort() : 0; }

void M1005Udp::udpStart(User user)
{
    ns::requireMainThread();
    ns::log("------- udp start -------- ");
    // Users form a set, so starting twice as the same user still needs only one udpEnd. A start
    // while the feed runs subscribes again and restarts the timer's interval.
    m_users.insert(user);
    subscribe();
    startTimer();
}

void M1005Udp::subscribe()
{
    if (!m_udpSocket)
        udpInit();
    m_isUdp = true;
    // The endpoint has to be set before send, which takes host and port from m_server, and before
    // replies arrive, which are checked against it.
    m_server.use(UdpServerEndpoint::configured(ns::Configuration::shared().string("liveFlash.host"), kServerPort));
    m_lastSubscribe = now();
    send("1001", -1);
}

void M1005Udp::udpHeartbeat()
{
    ns::requireMainThread();
    appActive();
    if (!m_udpSocket)
        return;
    // After "1001" at 0 s, the beat at 20 s sends "2001"; at 40 s the 39 are exceeded and "1001"
    // goes out again. The one second of slack allows for a beat that comes slightly early.
    if (now() - m_lastSubscribe >= kResubscribeAfter)
        subscribe();
    else
        send("2001", -1);
    ns::log(" -- udpHeartbeat -- ");
}

void M1005Udp::udpEnd(User user)
{
    ns::requireMainThread();
    m_users.erase(user);
    if (!m_users.empty()) {
        ns::log("------- udp end: other users remain --------");
        return;
    }
    stopTimer();
    sendEndAndClose();
    m_isUdp = false;
    ns::log("------- udp end --------");
}

void M1005Udp::appBackground()
{
    ns::requireMainThread();
    ns::log(" ------- UdpManager  appBackground ----");
    // m_users is left alone, and that is how appActive knows the feed is still wanted.
    stopTimer();
    sendEndAndClose();
    m_isUdp = false;
}

void M1005Udp::appActive()
{
    ns::requireMainThread();
    // An existing socket means the feed is still up, so repeated calls and the call from each
    // heartbeat change nothing.
    if (m_udpSocket)
        return;
    if (m_users.empty()) {
        ns::log(" UDP no need continue!");
        return;
    }
    ns::log(" UDP need continue!");
    subscribe();
    startTimer();
}

void M1005Udp::startTimer()
{
    // Stopping the old timer first prevents two heartbeats side by side. The weak pointer keeps
    // the repeating timer from holding the client alive, so the destructor can run and stop it.
    stopTimer();
    std::weak_ptr<M1005Udp> weak = weak_from_this();
    m_timer = ns::Timer::scheduled(kHeartbeatInterval, true, [weak](ns::Timer&) {
        ns::log("------- onTimer -------- ");
        if (auto self = weak.lock())
            self->udpHeartbeat();
    });
}

void M1005Udp::stopTimer()
{
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
}

void M1005Udp::send(std::string_view command, double timeout)
{
    if (m_udpSocket)
        m_udpSocket->sendData(ns::Data(command.begin(), command.end()), m_server.endpoint().host,
            m_server.endpoint().port, timeout, 0);
}

void M1005Udp::sendEndAndClose()
{
    if (!m_udpSocket)
        return;
    send("3001", kEndTimeout);
    // The socket lives until "3001" has left, so the server stops sending
    // to a port nobody reads.
    m_udpSocket->closeAfterSending();
    // From here on the receive callback no longer recognises the old socket and drops what it
    // still delivers, while subscribe knows to create a new one.
    m_udpSocket.reset();
}

bool M1005Udp::filterDateWithDict(const ns::Value& item)
{
    auto& defaults = ns::UserDefaults::standard();
    // NEWS_ID follows the latest parsed item, even one that its level hides or that turns out to
    // be a repeat.
    if (auto id = item.find("newsid"); id != item.end() && !id->is_null())
        defaults.setObject(*id, "NEWS_ID");
    else
        defaults.removeObjectForKey("NEWS_ID");
    return isShownByLevel(item);
}

bool M1005Udp::isShownByLevel(const ns::Value& item)
{
    std::string level = text(item, "importantlevel");
    // Any level other than "1" or "2", a missing one included, falls under the HIGH setting. Only
    // a stored string "0" hides items, so a setting never saved shows them.
    const char* setting = level == "1" ? "LIVE_REFRESH_LOW" : level == "2" ? "LIVE_REFRESH_MIDDLE" : "LIVE_REFRESH_HIGH";
    ns::Value stored = ns::UserDefaults::standard().objectForKey(setting);
    return !(stored.is_string() && stored.get<std::string>() == "0");
}

std::optional<ns::Value> M1005Udp::itemFromDatagram(const ns::Data& data)
{
    std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    if (bytes.empty() || !ns::isValidUtf8(bytes))
        return std::nullopt;
    std::optional<ns::Value> item = ns::JsonSerialization::JSONObjectWithData(bytes);
    if (!item || !item->is_object())
        return std::nullopt;
    return item;
}

bool M1005Udp::remember(const ns::Value& item)
{
    std::string id = text(item, "newsid");
    // Ids are forgotten together with the items trimmed below, so an id that has dropped out of
    // the newest 500 would be accepted again. Items without an id are never treated as repeats.
    if (!id.empty() && !m_itemIds.insert(id).second)
        return false;
    m_items.push_front(item);
    while (m_items.size() > kMaxItems) {
        m_itemIds.erase(text(m_items.back(), "newsid"));
        m_items.pop_back();
    }
    return true;
}

// ---- AsyncUdpSocketDelegate

void M1005Udp::udpSocketDidReceiveDataFromAddressWithFilterContext(AsyncUdpSocket& sock, const ns::Data& data,
    const ns::Data& address, const std::any&)
{
    ns::requireMainThread();
    ++m_datagramsHeard;
    // A socket on its way out may still hand over what it had read, and only
    // the live-flash server may send items.
    if (&sock != m_udpSocket.get() || !m_server.isFrom(address))
        return;
    if (!m_isUdp)
        return;
    std::optional<ns::Value> item = itemFromDatagram(data);
    if (!item)
        return;
    ns::logf(" ----- news jsonObject----  %@", item->dump());
    // The level filter runs first, so a hidden item's id is not remembered; if the user turns that
    // level on, the same item can still be accepted when it is sent again.
    if (!filterDateWithDict(*item) || !remember(*item))
        return;
    ns::NotificationCenter::defaultCenter().post(kNotification, this, *item);
}

void M1005Udp::udpSocketDidConnectToAddress(AsyncUdpSocket&, const ns::Data&)
{
    ns::requireMainThread();
    ns::log("------- udp didConnectToAddress --------");
}

void M1005Udp::udpSocketDidNotConnect(AsyncUdpSocket&, const ns::Error&)
{
    ns::requireMainThread();
    ns::log("------- udp didNotConnect --------");
}

void M1005Udp::udpSocketDidSendDataWithTag(AsyncUdpSocket&, long) {}

void M1005Udp::udpSocketDidNotSendDataWithTagDueToError(AsyncUdpSocket&, long, const ns::Error&)
{
    ns::requireMainThread();
    ns::log("------- udp didNotSendDataWithTag --------");
}

void M1005Udp::udpSocketDidClose(AsyncUdpSocket&, const std::optional<ns::Error>&)
{
    ns::requireMainThread();
    ns::log(" ********** udp udpSocketDidClose ********** ");
}
