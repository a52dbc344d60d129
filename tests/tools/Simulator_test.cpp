// The local simulator as a person starts it: it writes the client's settings,
// the client's own code gets an answer of every kind from it, and it stops
// on SIGTERM.
#include "AFLib/AFMarketNetData.h"
#include "AFLib/AFNetManager.h"
#include "AFLib/AFNewsData.h"
#include "AFLib/AFUdpManager.h"
#include "AFLib/AFUtils.h"
#include "AFLib/MUserData.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/graphics/JpegEncoder.h"
#include "platform/graphics/RasterContext.h"
#include "platform/net/URL.h"
#include "quotes/QVNewsViewDetail.h"
#include "shell/AppUpload.h"
#include "shell/web/EMViewKaihu.h"
#include "tests/fakes/FakeHttpServer.h"
#include "tests/fakes/FakePeer.h"
#include "tools/process/ChildProcess.h"
#include "tools/simulator/Simulator.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

struct Screen final : AFMarketListDataDelegate, AFNewsDataDelegate, AFCalendarDataDelegate {
    void marketListDataLoadEnd() override { ++lists; }
    void newsDataLoadEnd(const std::optional<ns::Error>&) override { ++news; }
    void calendarDataLoadEnd(const std::optional<ns::Error>&) override { ++calendars; }
    int lists { 0 };
    int news { 0 };
    int calendars { 0 };
};

// A deadline for what hangs, not a measure: the simulator takes seconds of
// processor time to start under the sanitizers, far more on a busy core.
bool runUntil(const std::function<bool()>& condition) { return ns::RunLoop::main().runUntil(condition, 90); }

// A process's resident size in kB, as /proc/PID/status gives it (0 if unread).
long long residentKilobytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:"))
            return ns::longLongValue(ns::trimWhitespace(line.substr(6)));
    return 0;
}

}  // namespace

TEST(Simulator, ServesEveryKindOfRequestAndStopsOnSigterm)
{
    const std::filesystem::path folder = ns::AppHome::temporaryDirectory();
    const std::filesystem::path config = folder / "sim.json", output = folder / "sim.out";
    ChildProcess::Options options;
    options.outputFile = output.string();
    auto simulator =
        ChildProcess::start({ ChildProcess::programNamed("BRENMOOR_SIMULATOR"), "--config",
                                             config.string(), "--push-port", "0", "--rate", "20" },
            options);
    ASSERT_TRUE(simulator);
    // The settings file appears (written whole) once every server listens.
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(config) || !simulator->isRunning(); }));
    ASSERT_TRUE(simulator->isRunning()) << "the simulator ended early";
    setenv("BRENMOOR_CONFIG", config.c_str(), 1);
    ns::Configuration::shared().reload();

    auto screen = std::make_shared<Screen>();
    // Market data over HTTP: an exchange's quote list.
    AFMarketNetData::manager()->setListDataDelegate(screen);
    AFMarketNetData::manager()->listDataLoadWithExcode("SGE");
    ASSERT_TRUE(runUntil([&] { return screen->lists == 1; }));
    EXPECT_FALSE(AFMarketNetData::manager()->listData().empty());

    // Quote pushes over UDP after subscribing.
    int pushes = 0;
    ns::ObserverToken token = ns::NotificationCenter::defaultCenter().addObserver(
        AFUdpManager::kNotifList, nullptr, [&](const ns::Notification&) { ++pushes; });
    // Foreign exchange trades around the clock; the Shanghai markets close.
    AFUdpManager::udpManager()->initUdpAndStart(AFUdpManager::kModeList, "WH");
    EXPECT_TRUE(runUntil([&] { return pushes > 0; })) << "no quote was pushed";
    ns::NotificationCenter::defaultCenter().removeObserver(token);
    AFUdpManager::resetUdpManager();

    // News, the calendar of today, and the product site.
    AFNewsData::manager()->setNewsDelegate(screen);
    AFNewsData::manager()->setCalendarDelegate(screen);
    AFNewsData::manager()->newsDataLoadWithNewsColumn("NEWS_YAO_WEN", 1, "0");
    AFNewsData::manager()->calendarDataLoadWithData(
        AFUtils::unixTimePoint(std::to_string(static_cast<long long>(ns::Clock::current().now()))));
    ASSERT_TRUE(runUntil([&] { return screen->news == 1 && screen->calendars == 1; }));
    EXPECT_FALSE(AFNewsData::manager()->newsDataWithNewsColumn("NEWS_YAO_WEN").empty());
    EXPECT_FALSE(AFNewsData::manager()->calendarArray().empty());
    auto adverts = AFNetManager().httpPost();
    ASSERT_TRUE(adverts);
    EXPECT_NE(adverts->find("\"frame\""), std::string::npos) << *adverts;

    AFNewsData::resetManager();
    AFMarketNetData::resetManager();
    std::optional<int> status = simulator->stop(10);
    ASSERT_TRUE(status) << "the simulator did not stop on SIGTERM";
    EXPECT_EQ(*status, 0);
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("stopped"), std::string::npos) << text.str();
    unsetenv("BRENMOOR_CONFIG");
    ns::Configuration::shared().reload();
}

// Where the app asks, the simulator answers: every numbered product-site
// page with the title the screen shows, and the K-line game's share, its
// picture uploaded, its page made and the link's page and picture served.
TEST(Simulator, ServesEveryProductPageAndTheGameShareWhereTheAppAsks)
{
    const std::filesystem::path folder = ns::AppHome::temporaryDirectory();
    const std::filesystem::path config = folder / "pages.json", output = folder / "pages.out";
    ChildProcess::Options options;
    options.outputFile = output.string();
    auto simulator = ChildProcess::start({ ChildProcess::programNamed("BRENMOOR_SIMULATOR"),
                                                          "--config", config.string(), "--push-port", "0" },
        options);
    ASSERT_TRUE(simulator);
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(config) || !simulator->isRunning(); }));
    ASSERT_TRUE(simulator->isRunning()) << "the simulator ended early";
    setenv("BRENMOOR_CONFIG", config.c_str(), 1);
    ns::Configuration::shared().reload();
    auto get = [](const std::string& address) -> std::optional<std::string> {
        auto url = net::URL::fromString(address);
        if (!url)
            return std::nullopt;
        httplib::Client client(url->host(), url->effectivePort());
        std::string path = url->path() + (url->query() ? "?" + *url->query() : "");
        auto reply = client.Get(path);
        return reply && reply->status == 200 ? std::optional(reply->body) : std::nullopt;
    };
    for (int flag = 0; const EMViewKaihu::Page* page = EMViewKaihu::page(flag); ++flag) {
        SCOPED_TRACE(page->path);
        auto body = get(ns::Configuration::shared().string("productSite.baseUrl") + page->path);
        ASSERT_TRUE(body) << "not served";
        EXPECT_NE(body->find(std::string("<title>") + page->title + "</title>"), std::string::npos);
    }

    // The forms work without script: the booking refuses a missing name or
    // a phone number that is not 11 digits, the calculator computes what it
    // is sent, a question asked is listed (as text, not markup).
    const std::string site = ns::Configuration::shared().string("productSite.baseUrl") + "/index.php?m=wap&a=yykh_submit";
    const std::string tools = ns::Configuration::shared().string("toolsServer.baseUrl") + "/MobileToolCalculator/index.html";
    const std::string answers = ns::Configuration::shared().string("answerServer.baseUrl") + "/Index.aspx";
    // The 财经 page's 立即注册 and the 专家预约 form answer as the booking does.
    const std::string registration =
        ns::Configuration::shared().string("adPartner.baseUrl") + "/web/M_AdReg.aspx?kind=qvcjappssjp";
    const std::string expert = ns::Configuration::shared().string("linkServer.baseUrl") + "/?linkid=28";
    const std::pair<std::string, const char*> forms[] = {
        { registration + "&phone=13800000000", "注册成功" },
        { registration + "&phone=", "请填写手机号" },
        { registration + "&phone=1380000000", "手机号应为11位数字" },
        { registration + "&phone=%3Cb%3E", "手机号应为11位数字" },
        { expert + "&phone=13900000000", "预约成功" },
        { expert + "&phone=", "请填写手机号" },
        { expert + "&phone=139000000001", "手机号应为11位数字" },
        { site + "&name=&phone=13800000000", "请填写姓名" },
        { site + "&name=%E5%BC%A0&phone=", "请填写手机号" },
        { site + "&name=%E5%BC%A0&phone=13800000000", "预约成功" },
        { site + "&name=%E5%BC%A0&phone=-12abc%F0%9F%98%80", "手机号应为11位数字" },
        { site + "&name=%E5%BC%A0&phone=1380000000", "手机号应为11位数字" },
        { site + "&name=%E5%BC%A0&phone=1380000000a", "手机号应为11位数字" },
        { site + "&name=%E5%BC%A0&phone=138000000000", "手机号应为11位数字" },
        { tools + "?principal=1000&rate=10&years=2", "<td>2</td><td>1,210</td>" },
        { tools + "?principal=1000&rate=10&years=x", "请输入有效" },
        { answers + "?q=%E9%87%91%E4%BB%B7%3Cb%3E", "问：金价&lt;b&gt;" },
        { answers + "?q=%20", "请输入您的问题" },
    };
    for (const auto& [address, says] : forms) {
        auto body = get(address);
        ASSERT_TRUE(body) << address;
        EXPECT_NE(body->find(says), std::string::npos) << address << "\n" << *body;
        const bool confirmed = std::string(says).ends_with("成功");
        EXPECT_EQ(body->find("成功") != std::string::npos, confirmed) << address;
        // The form keeps what was typed, as text.
        EXPECT_EQ(body->find("<b>"), std::string::npos) << address;
    }
    // Not yet sent: the forms alone, no answer.
    for (const std::string& address : { registration, expert }) {
        auto body = get(address);
        ASSERT_TRUE(body) << address;
        EXPECT_EQ(body->find("未提交"), std::string::npos) << address;
        EXPECT_EQ(body->find("成功"), std::string::npos) << address;
        EXPECT_NE(body->find("name=\"phone\""), std::string::npos) << address;
    }
    auto kept = get(registration + "&phone=1380000000");
    ASSERT_TRUE(kept);
    EXPECT_NE(kept->find("value=\"1380000000\""), std::string::npos) << *kept;
    EXPECT_NE(kept->find("name=\"kind\" value=\"qvcjappssjp\""), std::string::npos) << *kept;

    MUserData::manager()->setUserDict(nullptr);
    auto picture = cg::RasterContext::make({ 40, 20 });
    ASSERT_TRUE(picture);
    ns::Data jpeg = cg::JpegEncoder::encode(picture->image(), 0.6).value_or(ns::Data());
    std::optional<std::pair<int, std::string>> answer;
    AppUpload::manager()->serverShareUrlCreateWithUploadImage(
        jpeg, "", [&](int code, const std::string& url) { answer = { code, url }; });
    ASSERT_TRUE(runUntil([&] { return answer.has_value(); }));
    ASSERT_EQ(answer->first, 0) << answer->second;
    auto sharePage = get(answer->second);
    ASSERT_TRUE(sharePage) << answer->second;
    std::size_t at = sharePage->find("<img src=\"");
    ASSERT_NE(at, std::string::npos) << *sharePage;
    std::string image = sharePage->substr(at + 10, sharePage->find('"', at + 10) - at - 10);
    auto served = get(ns::Configuration::shared().string("dataServer.baseUrl") + image);
    ASSERT_TRUE(served) << image;
    EXPECT_EQ(*served, std::string(jpeg.begin(), jpeg.end()));

    ASSERT_EQ(simulator->stop(10), 0);
    unsetenv("BRENMOOR_CONFIG");
    ns::Configuration::shared().reload();
}

// The page --article serves as every news article is held once: with a
// 1 MB page the simulator is a few MB larger than with a small one (a copy
// per article made it a gigabyte larger), and an article is the whole page.
TEST(Simulator, HoldsTheArticlePageOnceHoweverManyArticlesItServes)
{
    const std::filesystem::path folder = ns::AppHome::temporaryDirectory();
    std::string large = "<html><body>";
    while (large.size() < (1u << 20))
        large += "<p>" + std::to_string(large.size()) + " 金价</p>";
    large += "</body></html>";
    long long resident[2] = {};
    int run = 0;
    for (const std::string& page : { std::string("<html><body><p>短</p></body></html>"), large }) {
        SCOPED_TRACE(page.size());
        const std::filesystem::path article = folder / ns::format("article%d.html", run),
                                    config = folder / ns::format("article%d.json", run);
        ASSERT_TRUE(ns::Files::writeAtomically(article, page));
        std::filesystem::remove(config);  // written anew once the simulator listens
        ChildProcess::Options options;
        options.outputFile = (folder / ns::format("article%d.out", run)).string();
        auto simulator = ChildProcess::start({ ChildProcess::programNamed("BRENMOOR_SIMULATOR"), "--config",
                                                 config.string(), "--push-port", "0", "--article", article.string() },
            options);
        ASSERT_TRUE(simulator);
        ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(config) || !simulator->isRunning(); }));
        ASSERT_TRUE(simulator->isRunning()) << "the simulator ended early";
        setenv("BRENMOOR_CONFIG", config.c_str(), 1);
        ns::Configuration::shared().reload();
        auto url = net::URL::fromString(QVNewsViewDetail::detailUrl("NEWS_YAO_WEN", "NEWS_YAO_WEN-60"));
        ASSERT_TRUE(url);
        httplib::Client client(url->host(), url->effectivePort());
        auto reply = client.Get(url->path() + "?" + url->query().value_or(""));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        EXPECT_TRUE(reply->body == page) << "a page of " << reply->body.size() << " bytes";
        resident[run++] = residentKilobytes(simulator->pid());
        ASSERT_EQ(simulator->stop(10), 0);
    }
    unsetenv("BRENMOOR_CONFIG");
    ns::Configuration::shared().reload();
    ASSERT_GT(resident[0], 0);
    // The page, and the copies a reply makes on its way out.
    EXPECT_LT(resident[1] - resident[0], 32 * 1024) << resident[0] << " kB, then " << resident[1] << " kB";
}

// Its first start takes any free ports, not the protocols' own that another
// program on the machine may take between the two starts; the second start
// is given the same arguments, and its run folder's ports come first.
TEST(Simulator, StartedAgainWithItsRunFolderTakesTheSamePorts)
{
    const std::filesystem::path folder = ns::AppHome::temporaryDirectory() / "run";
    const std::filesystem::path settings = folder / "settings.json", output = folder.parent_path() / "run.out";
    std::string first;
    ChildProcess::Options options;
    options.outputFile = output.string();
    for (int run = 0; run < 2; ++run) {
        std::filesystem::remove(settings);
        auto simulator = ChildProcess::start({ ChildProcess::programNamed("BRENMOOR_SIMULATOR"), "--run-folder",
                                                 folder.string(), "--push-port", "0", "--live-flash-port", "0" },
            options);
        ASSERT_TRUE(simulator);
        ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(settings) || !simulator->isRunning(); }));
        ASSERT_TRUE(simulator->isRunning()) << "the simulator ended early (run " << run << ")";
        std::optional<std::string> text = ns::Files::read(settings);
        ASSERT_TRUE(text);
        if (run == 0)
            first = *text;
        else
            EXPECT_EQ(*text, first) << "the second run's settings point elsewhere";
        ASSERT_EQ(simulator->stop(10), 0);
    }
    // The ports are the ones the first run took and wrote down, the UDP
    // servers' too.
    std::optional<std::string> text = ns::Files::read(folder / "ports.json");
    ASSERT_TRUE(text);
    const ns::Value ports = ns::JsonSerialization::JSONObjectWithData(*text).value_or(ns::Value::object());
    EXPECT_NE(first.find(ns::format("127.0.0.1:%d", ns::intValue(ports.value("http", ns::Value::array())[0]))),
        std::string::npos);
    for (const char* udp : { "push", "liveFlash" }) {
        const int port = ns::intValue(ports.value(udp, ns::Value(0)));
        EXPECT_GT(port, 0) << udp;
        EXPECT_NE(first.find(ns::format(":127.0.0.1:%d\"", port)), std::string::npos) << udp << " " << port;
    }
}

// Ports of its run folder that another program listens on are not shared
// (the other would answer half the connections): it takes free ones.
TEST(Simulator, StartedWhereItsPortsAreTakenTakesOthers)
{
    const std::filesystem::path folder = ns::AppHome::temporaryDirectory() / "taken";
    const std::filesystem::path settings = folder / "settings.json";
    std::filesystem::create_directories(folder);
    fakes::FakeHttpServer other;
    ASSERT_GT(other.port(), 0);
    std::ofstream(folder / "ports.json") << "{ \"http\": [" << other.port() << "] }\n";
    ChildProcess::Options options;
    options.outputFile = (folder / "run.out").string();
    auto simulator = ChildProcess::start(
        { ChildProcess::programNamed("BRENMOOR_SIMULATOR"), "--run-folder", folder.string() }, options);
    ASSERT_TRUE(simulator);
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(settings) || !simulator->isRunning(); }));
    ASSERT_TRUE(simulator->isRunning()) << simulator->output();
    std::optional<std::string> text = ns::Files::read(settings);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find(ns::format("127.0.0.1:%d\"", other.port())), std::string::npos) << *text;
    EXPECT_NE(text->find("127.0.0.1:"), std::string::npos) << *text;
    ASSERT_EQ(simulator->stop(10), 0);
}

// The reply faults of the schedule reach the market pages and a group of the
// other HTTP peers each, so one round of the schedule reaches every peer the
// simulator runs (the soak rotates over them all).
TEST(Simulator, OneRoundOfReplyFaultsReachesEveryPeer)
{
    const std::filesystem::path folder = ns::AppHome::temporaryDirectory();
    const std::filesystem::path config = folder / "faults.json", output = folder / "faults.out";
    ChildProcess::Options options;
    options.outputFile = output.string();
    auto simulator =
        ChildProcess::start({ ChildProcess::programNamed("BRENMOOR_SIMULATOR"), "--config",
                                             config.string(), "--push-port", "0", "--faults-every", "1" },
            options);
    ASSERT_TRUE(simulator);
    auto replyFaults = [&] {
        std::ifstream in(output);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            if (line.find("market replies; ") != std::string::npos)
                lines.push_back(line);
        return lines;
    };
    // Four reply faults in seven seconds of schedule; time for a loaded machine.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return replyFaults().size() >= 4 || !simulator->isRunning(); }, 120))
        << "the simulator logged no round of faults";
    // "... the next 3 market replies; news, community, push service, content for 5 s"
    std::set<std::string> faulted;
    for (const std::string& line : replyFaults()) {
        std::size_t from = line.find("market replies; ") + 16, to = line.rfind(" for ");
        for (const std::string& peer : ns::split(line.substr(from, to - from), ", "))
            faulted.insert(peer);
    }
    const std::set<std::string> peers { "news", "union news", "mobile site", "product site", "community", "data server",
        "live-flash history", "analytics collector", "push service", "sharing", "tools server", "news XML", "content",
        "web pages", "trading 津贵所", "trading 粤贵所" };
    EXPECT_EQ(faulted, peers);
    ASSERT_EQ(simulator->stop(10), 0);
}

// At a set rate the subscriber gets that rate, whatever share of the market
// it watches (a client of one exchange once got a few quotes a second of the
// fifty), and the count the simulator prints at the end is what it sent.
TEST(Simulator, ASetQuoteRateIsWhatASubscriberOfOneExchangeGets)
{
    const std::filesystem::path folder = ns::AppHome::temporaryDirectory();
    const std::filesystem::path config = folder / "rate.json", output = folder / "rate.out";
    ChildProcess::Options options;
    options.outputFile = output.string();
    auto simulator =
        ChildProcess::start({ ChildProcess::programNamed("BRENMOOR_SIMULATOR"), "--config",
                                             config.string(), "--push-port", "0", "--quotes", "50" },
            options);
    ASSERT_TRUE(simulator);
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(config) || !simulator->isRunning(); }));
    ASSERT_TRUE(simulator->isRunning()) << "the simulator ended early";
    setenv("BRENMOOR_CONFIG", config.c_str(), 1);
    ns::Configuration::shared().reload();

    long long received = 0;
    std::set<std::string> codes;
    ns::ObserverToken token = ns::NotificationCenter::defaultCenter().addObserver(
        AFUdpManager::kNotifList, nullptr, [&](const ns::Notification& n) {
            for (const AFQuote& quote : AFUdpManager::quotesOf(n)) {
                ++received;
                codes.insert(quote.code());
            }
        });
    AFUdpManager::udpManager()->initUdpAndStart(AFUdpManager::kModeList, "WH");
    // Four seconds at the rate; a loaded machine has the margin (a tenth of
    // the rate would take longer than the wait).
    EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return received >= 200; }, 30)) << received << " quotes";
    AFUdpManager::resetUdpManager();
    ns::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_GT(codes.size(), 1u) << "the quotes of one instrument only";

    ASSERT_EQ(simulator->stop(10), 0);
    std::optional<std::string> text = ns::Files::read(output);
    ASSERT_TRUE(text);
    std::size_t at = text->find("quotes sent: ");
    ASSERT_NE(at, std::string::npos) << *text;
    long long sent = ns::longLongValue(text->substr(at + 13, text->find('\n', at) - at - 13));
    // What was on its way when the subscription ended is lost.
    EXPECT_GE(sent, received);
    EXPECT_LE(sent - received, 100) << sent << " sent, " << received << " received";
    unsetenv("BRENMOOR_CONFIG");
    ns::Configuration::shared().reload();
}

// The demo trading account's position, order and trades name products the
// price feed of their exchange quotes, so they follow the market (under
// bare codes the feed does not list, they stood still); the feed's buy
// price is above its sell price.
TEST(Simulator, TheDemoTradeAccountHoldsProductsItsExchangeQuotes)
{
    const std::filesystem::path folder = ns::AppHome::temporaryDirectory();
    const std::filesystem::path config = folder / "trade.json", output = folder / "trade.out";
    ChildProcess::Options options;
    options.outputFile = output.string();
    auto simulator = ChildProcess::start({ ChildProcess::programNamed("BRENMOOR_SIMULATOR"),
                                                          "--config", config.string(), "--push-port", "0" },
        options);
    ASSERT_TRUE(simulator);
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(config) || !simulator->isRunning(); }));
    ASSERT_TRUE(simulator->isRunning()) << "the simulator ended early";
    auto settings = ns::JsonSerialization::JSONObjectWithData(*ns::Files::read(config));
    ASSERT_TRUE(settings);
    // "127.0.0.1:8086:127.0.0.1:PORT": the first exchange's data port.
    int port = 0;
    for (const ns::Value& entry : (*settings)["net"]["connectTo"]) {
        std::vector<std::string> parts = ns::split(entry.get<std::string>(), ":");
        if (parts.size() == 4 && parts[0] == "127.0.0.1" && parts[1] == "8086")
            port = ns::intValue(parts[3]);
    }
    ASSERT_NE(port, 0) << settings->dump();
    httplib::Client client("127.0.0.1", port);
    const httplib::Headers host { { "Host", "127.0.0.1:8086" } };
    auto get = [&](const std::string& path) {
        auto reply = client.Get(path, host);
        EXPECT_TRUE(reply && reply->status == 200) << path;
        return reply ? reply->body : std::string();
    };
    std::set<std::string> quoted;
    for (const std::string& line : ns::split(get("/getnewpriceall.aspx"), "\r\n")) {
        if (line.empty())
            continue;
        std::vector<std::string> price = ns::split(line, "|");  // code|buy|sell|...
        ASSERT_GE(price.size(), 8u) << line;
        quoted.insert(price[0]);
        // A buy pays four units of the last decimal more than a sell gets:
        // opening and closing at once loses the spread.
        std::size_t point = price[2].find('.');
        int decimals = point == std::string::npos ? 0 : int(price[2].size() - point - 1);
        EXPECT_EQ(std::llround((ns::doubleValue(price[1]) - ns::doubleValue(price[2])) * std::pow(10.0, decimals)),
            Simulator::kSpreadUnits)
            << line;
    }
    ASSERT_FALSE(quoted.empty());
    for (const char* type : { "1", "2", "3" }) {
        std::string records = get(std::string("/getorderdata.aspx?userid=sim001&type=") + type + "&from=1");
        ASSERT_FALSE(records.empty()) << "type " << type;
        for (const std::string& record : ns::split(records, "\r\n")) {
            std::vector<std::string> fields = ns::split(record, "|");
            ASSERT_GT(fields.size(), 5u) << record;
            EXPECT_TRUE(quoted.contains(fields[5])) << "type " << type << ": " << record;
        }
    }
    ASSERT_EQ(simulator->stop(10), 0);
}

// A sell gets the last price and a buy four units of the last decimal more,
// whatever the product's decimals.
TEST(Simulator, ATradingPriceBuysFourUnitsOfTheLastDecimalAboveTheSell)
{
    const struct {
        const char* last;
        int decimals;
        const char* line;  // code|buy|sell|high|low|time|limit point|...
    } cases[] = {
        { "5760", 0, "P|5764|5760|H|L|T|10|2\r\n" },
        { "452.6", 2, "P|452.64|452.60|H|L|T|0.10|0.02\r\n" },
        { "23.15", 3, "P|23.154|23.150|H|L|T|0.010|0.002\r\n" },
    };
    for (const auto& c : cases) {
        ns::Value quote { { "Code", "P" }, { "Last", c.last }, { "Decimal", std::to_string(c.decimals) },
            { "High", "H" }, { "Low", "L" }, { "QuoteTime", "T" } };
        EXPECT_EQ(Simulator::tradingPriceLines(ns::Value::array({ quote })), c.line) << c.decimals << " decimals";
    }
}

// A vote counts in the results, and a simulator started again on the same
// run folder still counts it (the client remembers having voted and goes
// straight to the results) and takes no second vote for the date.
TEST(Simulator, ADollarVoteIsKeptAcrossARestartAndGameSeriesComeOnPeriodsThePlayerPageNames)
{
    const std::filesystem::path folder = ns::AppHome::temporaryDirectory() / "votes";
    const std::filesystem::path settingsFile = folder / "settings.json", output = folder.parent_path() / "votes.out";
    ChildProcess::Options options;
    options.outputFile = output.string();
    std::optional<int> firstUp;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        std::filesystem::remove(settingsFile);
        auto simulator = ChildProcess::start(
            { ChildProcess::programNamed("BRENMOOR_SIMULATOR"), "--run-folder", folder.string() },
            options);
        ASSERT_TRUE(simulator);
        ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(settingsFile) || !simulator->isRunning(); }));
        ASSERT_TRUE(simulator->isRunning()) << "the simulator ended early";
        setenv("BRENMOOR_CONFIG", settingsFile.c_str(), 1);
        ns::Configuration::shared().reload();
        auto& settings = ns::Configuration::shared();
        auto login = AFNetManager().httpPostLoginWithName(
            settings.string("simulator.account.mobile"), settings.string("simulator.account.password"));
        ASSERT_TRUE(login);
        auto user = ns::JsonSerialization::JSONObjectWithData(*login);
        ASSERT_TRUE(user) << *login;
        const std::string userId = ns::stringForKey(*user, "user_id"), token = ns::stringForKey(*user, "token");
        auto url = net::URL::fromString(settings.string("community.baseUrl"));
        ASSERT_TRUE(url);
        httplib::Client client(url->host(), url->effectivePort());
        // A signed form, its fields in the service's order: the signing
        // fields come last, in `order`.
        auto post = [&](const std::string& path, std::vector<std::pair<std::string, std::string>> fields,
                        std::vector<std::string> order = { "token", "time", "key" }) {
            const std::string time = "1765500000";
            const std::map<std::string, std::string> signing { { "token", token }, { "time", time },
                { "key",
                    fakes::FakePeer::signature(
                        { token, time.substr(time.size() - 6), settings.string("community.signingKey") }) } };
            for (const std::string& name : order)
                fields.push_back({ name, signing.at(name) });
            httplib::MultipartFormDataItems items;
            for (const auto& [name, value] : fields)
                items.push_back({ name, value, "", "" });
            auto reply = client.Post(path, items);
            std::optional<ns::Value> body =
                reply && reply->status == 200 ? ns::JsonSerialization::JSONObjectWithData(reply->body) : std::nullopt;
            EXPECT_TRUE(body) << path;
            return body.value_or(ns::Value::object());
        };
        auto up = [&] {
            ns::Value state = post("/society/game_usd/statistic_show.php", { { "user_id", userId } });
            return ns::intValue(ns::stringForKey(state.value("usd", ns::Value::object()), "up"));
        };
        // The player page names only these periods (any other "30分钟"),
        // so a round's result and its record name the same one.
        if (run == 0) {
            const std::set<std::string> named { "min30", "min60", "hr2", "hr4", "day", "week" };
            for (int series = 0; series < 20; ++series) {
                ns::Value reply = post(
                    "/society/game_kline/single_random.php", { { "user_id", userId } }, { "time", "token", "key" });
                EXPECT_EQ(named.count(ns::stringForKey(reply, "kline_type")), 1u) << reply.dump().substr(0, 200);
            }
        }
        int before = up();
        ns::Value vote = post("/society/game_usd/statistic.php", { { "user_id", userId }, { "type", "1" } });
        if (run == 0) {
            EXPECT_EQ(vote.value("code", -1), 0) << vote.dump();
            EXPECT_EQ(up(), before + 1);
            firstUp = before + 1;
        } else {
            EXPECT_NE(vote.value("code", 0), 0) << "a second vote for the date was taken";
            EXPECT_EQ(std::optional(before), firstUp) << "the restarted simulator forgot the vote";
        }
        ASSERT_EQ(simulator->stop(10), 0);
    }
    unsetenv("BRENMOOR_CONFIG");
    ns::Configuration::shared().reload();
}

// With --refuse-bookings every booking sent is refused, though filled in as
// it should be: the expert booking as the 开户 booking.
TEST(Simulator, RefusingBookingsRefusesTheExpertBookingAsTheAccountBooking)
{
    Simulator::Options options;
    options.pushPort = 0;
    options.liveFlashPort = 0;
    options.refuseBookings = true;
    Simulator simulator(options);
    const ns::Value settings = simulator.clientSettings();
    const std::string bookings[] = {
        ns::stringForKey(settings.value("productSite", ns::Value::object()), "baseUrl")
            + "/index.php?m=wap&a=yykh_submit&name=%E5%BC%A0&phone=13800000000",
        ns::stringForKey(settings.value("linkServer", ns::Value::object()), "baseUrl") + "/?linkid=28&phone=13900000000",
    };
    for (const std::string& address : bookings) {
        auto url = net::URL::fromString(address);
        ASSERT_TRUE(url) << address;
        httplib::Client client(url->host(), url->effectivePort());
        auto reply = client.Get(url->path() + "?" + url->query().value_or(""));
        ASSERT_TRUE(reply && reply->status == 200) << address;
        EXPECT_NE(reply->body.find("预约未提交"), std::string::npos) << address << "\n" << reply->body;
        EXPECT_NE(reply->body.find("今日名额已满"), std::string::npos) << address;
        EXPECT_EQ(reply->body.find("成功"), std::string::npos) << address;
    }
}
