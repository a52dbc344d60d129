#pragma once
// The web pages the app opens, served on loopback in Chinese with images
// and links: the product site's numbered pages (the strategy tab, account
// opening with its booking form, service, risk and about pages), the terms
// and feature introduction, the calculator, the link server's partner pages
// (forum, messenger, strategy, expert booking, downloads), the analysts'
// live trades, the questions and answers, the financial partner's page, the
// adverts' and activities' pages, and the strategy articles. Prices in them
// are the simulated market's at the time of the request.
//
// Its own server stands for the roles no other fake plays; the other pages
// are added to the servers that play theirs.

#include "platform/foundation/Value.h"
#include "tests/fakes/FakePeer.h"

#include <memory>
#include <string>
#include <vector>

namespace fakes {
class FakeMarketSimulation;
class FakeShareUploadService;
}

class SimulatorWebPages {
public:
    // With `refuseBookings` a booking sent is refused even when it is
    // filled in as it should be.
    SimulatorWebPages(std::shared_ptr<fakes::FakeMarketSimulation> market, bool refuseBookings = false);

    // Adds the pages of the product site, the content server and the tools
    // server to those servers.
    void serveOn(
        fakes::FakeHttpServer& productSite, fakes::FakeHttpServer& contentServer, fakes::FakeHttpServer& toolsServer);
    // The K-line game's share on the data server (which also plays the
    // file-upload server, so it keeps its port across restarts): the
    // picture's upload, the form that makes a share page for it, and the
    // page its link opens.
    void serveSharePages(fakes::FakeHttpServer& dataServer, fakes::FakeShareUploadService& uploads);
    // The roles this server plays, as client settings.
    ns::Value clientSettings() const;
    std::string url(const std::string& path) const { return m_server.url(path); }
    // For the simulator's faults.
    fakes::FakePeer& server() { return m_server; }

    // The advert configuration for the keys: each with its Chinese title,
    // its page here and its image on the data server (imageBase + key.png).
    ns::Value advertConfig(
        const std::string& version, const std::vector<std::string>& keys, const std::string& imageBase) const;
    static std::string advertTitle(const std::string& key);
    // A banner image (PNG) with its text, for adverts and activities.
    static std::string bannerPng(const std::string& text, int width, int height, std::uint32_t color);

private:
    // A whole page: the app's look, a title bar, the body.
    static std::string page(const std::string& title, const std::string& body);
    std::string pricesTable(const std::string& excode) const;
    // The product site's page for the query of "/index.php" (its "a").
    std::string productPage(const std::string& query) const;
    // The link server's page for a query ("linkid", and the expert
    // booking's "phone" once sent).
    std::string linkPage(const std::string& query) const;

    std::shared_ptr<fakes::FakeMarketSimulation> m_market;
    bool m_refuseBookings;
    fakes::FakePeer m_server;
};
