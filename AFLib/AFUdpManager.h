#pragma once
// The live quote feed: one UDP subscription to the market push server,
// shared by every screen that shows quotes. The last caller of
// initUdpAndStart sets what is subscribed and which notifications the
// pushed quotes raise. A screen that subscribes as a user keeps its wish
// while others come and go: when the newest user leaves, the feed goes back
// to the newest wish still standing (a screen under a pushed or presented
// one, a tab left with its detail screen on top), and ends with the last.
// Datagrams are read into AFQuote records on the socket's own queue (which
// the main loop runs in place while it is idle); the quotes that arrived
// together reach the main queue as one batch, raise one notification of
// each kind (quotesOf() gives the batch, oldest first) and are merged into
// the cached lists of AFMarketNetData. A heartbeat every 8 s keeps the
// subscription alive and renews it once 21 s have passed since the last
// subscribe.
//
// Commands go to the "market.pushHost" setting on port 26001 ("net.connectTo"
// may send that host and port elsewhere). Only datagrams from that address
// and port are read. Main thread only.

#include "AFLib/AFQuote.h"
#include "AFLib/libs/sockets/AsyncUdpSocketDelegate.h"
#include "AFLib/libs/sockets/UdpServerEndpoint.h"
#include "platform/foundation/Data.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class AsyncUdpSocket;
namespace ns {
class Timer;
struct Notification;
}

class AFUdpManager : public AsyncUdpSocketDelegate, public std::enable_shared_from_this<AFUdpManager> {
public:
    static constexpr const char* kNotifList = "K_UDP_MANAGER_NOTIF_LIST";
    static constexpr const char* kNotifDetail = "K_UDP_MANAGER_NOTIF_DETAIL";
    static constexpr std::uint16_t kPushPort = 26001;
    static constexpr double kHeartbeatInterval = 8.0;
    static constexpr long long kResubscribeAfter = 21;  // seconds since the last subscribe

    // Feed modes: which notifications a pushed quote raises.
    enum Mode : int { kModeListAndDetail = 0, kModeList = 1, kModeDetail = 2 };

    // The shared instance; made on first use with its socket bound and
    // receiving.
    static std::shared_ptr<AFUdpManager> udpManager();
    static void resetUdpManager();  // tests: closes the socket, stops the timer

    ~AFUdpManager() override;

    // Stores the mode and the code list (instrument codes joined by "|", or
    // an exchange code) for the whole process, then subscribes.
    void initUdpAndStart(int mode, std::string code);
    // A user of the feed: the screen itself, which stays put while it
    // subscribes. Its wish becomes the newest and is subscribed now.
    using User = const void*;
    void initUdpAndStart(int mode, std::string code, User user);
    void udpStart();    // subscribe, then (re)start the heartbeat
    void udpCommand();  // send "1001," + the code list
    void udpHeartbeat();
    void startTimer();
    void stopTimer();
    // Ends the subscription for every user: "3001", then the socket closes.
    void udpEnd();
    // The user's wish goes; the newest wish left is subscribed again when
    // the user's was the one on the wire, and the last one to go ends the
    // feed. A user without a wish changes nothing.
    void udpEnd(User user);
    std::size_t userCount() const { return m_wishes.size(); }
    // The application goes to the background: like udpEnd, but the wish to
    // be subscribed stays, so appActive subscribes again.
    void appBackground();
    void appActive();

    // The quotes a feed notification carries, oldest first; none for any
    // other notification.
    static std::span<const AFQuote> quotesOf(const ns::Notification& notification);
    // A feed notification carrying `quotes` (what the feed posts).
    static ns::Notification quotesNotification(std::string_view name, const void* sender,
                                               std::vector<AFQuote> quotes);

    static int mode();
    static std::string code();
    bool isUdp() const { return m_isUdp; }
    bool hasSocket() const { return m_udpSocket != nullptr; }

    // AsyncUdpSocketDelegate
    void udpSocketDidConnectToAddress(AsyncUdpSocket& sock, const ns::Data& address) override;
    void udpSocketDidNotConnect(AsyncUdpSocket& sock, const ns::Error& error) override;
    void udpSocketDidSendDataWithTag(AsyncUdpSocket& sock, long tag) override;
    void udpSocketDidNotSendDataWithTagDueToError(AsyncUdpSocket& sock, long tag, const ns::Error& error) override;
    void udpSocketDidReceiveDatagrams(AsyncUdpSocket& sock, std::span<AsyncUdpDatagram> datagrams) override;
    void udpSocketDidClose(AsyncUdpSocket& sock, const std::optional<ns::Error>& error) override;

private:
    void udpInit();
    bool isFromPushServer(const ns::Data& address) const;
    void send(std::string_view command, double timeout);
    void sendEndAndClose();

    struct Wish {
        User user;
        int mode;
        std::string code;
    };

    std::once_flag m_initOnce;
    std::vector<Wish> m_wishes;  // oldest first
    std::shared_ptr<AsyncUdpSocket> m_udpSocket;
    bool m_isUdp { false };
    std::shared_ptr<ns::Timer> m_timer;
    long long m_lastDataUnixTime { 0 };
    UdpServerEndpoint m_pushServer;  // where pushes may come from
};
