#pragma once
// The live news-flash client: its own UDP socket to the live-flash server
// (port 26008). "1001" subscribes, "2001" keeps the subscription every 20
// seconds (every second heartbeat subscribes again with "1001", so a
// server that forgot us takes us back), "3001" ends it. Each datagram from
// the server is one JSON object, an item; an item whose importance level
// the user switched off is dropped, and so is one whose news id was already
// posted. Accepted items are posted as "M1005_Notification" (object the
// client, user info the item) and kept, newest first, up to 500.
//
// Several screens use the feed at once (the quotes tab, the live-flash
// screen): each starts it as a user and ends it as that user, and the feed
// ends when its last user leaves. Datagrams from any other address or port
// than the server's are ignored. Main thread only.

#include "AFLib/libs/sockets/AsyncUdpSocketDelegate.h"
#include "AFLib/libs/sockets/UdpServerEndpoint.h"
#include "platform/foundation/ValueFwd.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

class AsyncUdpSocket;
namespace ns {
class Timer;
}

class M1005Udp : public AsyncUdpSocketDelegate, public std::enable_shared_from_this<M1005Udp> {
public:
    static constexpr const char* kNotification = "M1005_Notification";
    static constexpr std::uint16_t kServerPort = 26008;
    static constexpr double kHeartbeatInterval = 20.0;
    // Seconds since the last "1001" after which the heartbeat subscribes again.
    static constexpr double kResubscribeAfter = 39.0;
    static constexpr std::size_t kMaxItems = 500;

    // The shared client; the first call makes it with a bound, receiving socket.
    static std::shared_ptr<M1005Udp> udpManager();
    // Tests: ends and forgets the shared client.
    static void resetUdpManager();
    ~M1005Udp() override;

    // A user of the feed: any object that stays put while it uses the feed
    // (the screen or delegate itself).
    using User = const void*;
    // Subscribes ("1001") and (re)starts the heartbeat; the user joins.
    void udpStart(User user);
    // The user leaves; the last one to leave ends the feed ("3001") and
    // drops the socket.
    void udpEnd(User user);
    // Ends the subscription but keeps its users, for appActive to resume.
    void appBackground();
    // Subscribes again when the socket is gone while users remain.
    void appActive();
    void udpHeartbeat();

    // The item a datagram holds: a JSON object in UTF-8; null for anything
    // else (empty, not UTF-8, not JSON, an array or another value).
    static std::optional<ns::Value> itemFromDatagram(const ns::Data& data);
    // YES when the item is to be shown by the user's level settings;
    // remembers its id under NEWS_ID.
    static bool filterDateWithDict(const ns::Value& item);
    // YES when the user's level settings show the item ("0" hides a level).
    static bool isShownByLevel(const ns::Value& item);

    bool isUdp() const { return m_isUdp; }
    bool hasSocket() const { return m_udpSocket != nullptr; }
    std::size_t userCount() const { return m_users.size(); }
    std::uint16_t localPort() const;
    // Datagrams the sockets handed over, kept or dropped.
    std::size_t datagramsHeard() const { return m_datagramsHeard; }
    // The accepted items, newest first.
    const std::deque<ns::Value>& items() const { return m_items; }

    void udpSocketDidReceiveDataFromAddressWithFilterContext(AsyncUdpSocket& sock, const ns::Data& data,
        const ns::Data& address, const std::any& context) override;
    void udpSocketDidConnectToAddress(AsyncUdpSocket& sock, const ns::Data& address) override;
    void udpSocketDidNotConnect(AsyncUdpSocket& sock, const ns::Error& error) override;
    void udpSocketDidSendDataWithTag(AsyncUdpSocket& sock, long tag) override;
    void udpSocketDidNotSendDataWithTagDueToError(AsyncUdpSocket& sock, long tag, const ns::Error& error) override;
    void udpSocketDidClose(AsyncUdpSocket& sock, const std::optional<ns::Error>& error) override;

private:
    void udpInit();
    void subscribe();
    void startTimer();
    void stopTimer();
    void send(std::string_view command, double timeout);
    void sendEndAndClose();
    // False when the item's id was seen; keeps the item otherwise.
    bool remember(const ns::Value& item);

    std::once_flag m_initOnce;
    std::shared_ptr<AsyncUdpSocket> m_udpSocket;
    bool m_isUdp { false };
    std::set<User> m_users;
    std::shared_ptr<ns::Timer> m_timer;
    double m_lastSubscribe { 0 };
    UdpServerEndpoint m_server;
    std::deque<ns::Value> m_items;
    std::set<std::string> m_itemIds;
    std::size_t m_datagramsHeard { 0 };
};
