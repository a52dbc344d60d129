// brenmoor-simulator: serves every fake peer on loopback with a moving
// market until SIGINT or SIGTERM.
//
//   brenmoor-simulator [--run-folder DIR] [--config FILE] [--push-port N] [--live-flash-port N] [--seed N]
//                      [--rate N] [--quotes N] [--faults-every SECONDS] [--request-timeout SECONDS]
//                      [--article FILE] [--refuse-bookings]
//
// --push-port and --live-flash-port name the UDP servers' ports (0: any
// free one) in place of the protocols' own, which another program on the
// machine may hold; a run folder's earlier ports come first.
//
// --run-folder keeps the ports in DIR/ports.json and takes them again on the
// next start with the same folder, so a client that kept running reaches
// the restarted simulator; the client's settings go to DIR/settings.json
// unless --config names another file, and the authority of its HTTPS
// servers to DIR/authority.pem (for the client's SSL_CERT_FILE). The dollar
// votes stay in DIR/usd-votes.json, as the client (its home in DIR/home
// under scripts/run) remembers having voted.
//
// --quotes pushes N quotes a second in all instead of --rate ticks of every
// quote, every market trading round the clock so the rate holds at any
// hour; --faults-every injects the soak's faults in turn (quote feed
// dropped, cut mid-body, quote feed server restarted, garbage, 500, advert
// configuration changed, stall), each logged with the time: a reply fault
// spoils the next market replies and, for a few seconds, those of a group
// of the other HTTP peers, the next group at the next reply fault.
//
// --request-timeout puts that load time-out into the client's settings.
//
// --article serves FILE's page as every news article, in place of the
// stories written from the market: to see how the app takes a page it did
// not write (a hostile one, say).
//
// --refuse-bookings refuses every booking the app sends (the 开户 and the
// expert booking), as the server does when it takes no more: to see the
// app's tour fail on it.
//
// On the way out it prints the requests it had no route for ("unserved:
// PEER METHOD PATH", a gap in the simulator) and the quotes it pushed
// ("quotes sent: N").
//
// --config writes the settings that point the client here; start the client
// with BRENMOOR_CONFIG=FILE.

#include "tools/simulator/Simulator.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "tests/fakes/PortPlan.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

constexpr const char* kUsage =
    "usage: brenmoor-simulator [--run-folder DIR] [--config FILE] [--push-port N] [--live-flash-port N] [--seed N] "
    "[--rate N] [--quotes N] [--faults-every SECONDS] [--request-timeout SECONDS] [--article FILE] "
    "[--refuse-bookings]\n";

struct Arguments {
    Simulator::Options options;
    std::string configPath;
    std::string runFolder;
};

std::optional<Arguments> parse(int argc, char** argv)
{
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        std::string_view flag = argv[i];
        if (flag == "--refuse-bookings") {
            arguments.options.refuseBookings = true;
            continue;
        }
        if (i + 1 >= argc)
            return std::nullopt;
        std::string value = argv[++i];
        long long number = ns::longLongValue(value);
        if (flag == "--config")
            arguments.configPath = value;
        else if (flag == "--run-folder")
            arguments.runFolder = value;
        else if (flag == "--push-port" && number >= 0 && number <= 0xFFFF)
            arguments.options.pushPort = static_cast<std::uint16_t>(number);
        else if (flag == "--live-flash-port" && number >= 0 && number <= 0xFFFF)
            arguments.options.liveFlashPort = static_cast<std::uint16_t>(number);
        else if (flag == "--seed")
            arguments.options.seed = static_cast<unsigned>(number);
        else if (flag == "--rate" && number >= 1 && number <= 50)
            arguments.options.ticksPerSecond = double(number);
        else if (flag == "--quotes" && number >= 1 && number <= 10000)
            arguments.options.quotesPerSecond = double(number);
        else if (flag == "--faults-every" && number >= 1 && number <= 3600)
            arguments.options.faultEvery = double(number);
        else if (flag == "--request-timeout" && number >= 1 && number <= 600)
            arguments.options.requestTimeout = double(number);
        else if (flag == "--article") {
            ns::Error error;
            auto page = ns::Files::read(value, &error);
            if (!page || page->empty()) {
                std::fprintf(stderr, "brenmoor-simulator: no article page in %s: %s\n", value.c_str(),
                    page ? "the file is empty" : error.localizedDescription().c_str());
                return std::nullopt;
            }
            arguments.options.articlePage = std::make_shared<const std::string>(std::move(*page));
        } else
            return std::nullopt;
    }
    if (!arguments.runFolder.empty() && arguments.configPath.empty())
        arguments.configPath = arguments.runFolder + "/settings.json";
    return arguments;
}

bool writeJson(const std::string& path, const ns::Value& value)
{
    ns::Error error;
    auto json = ns::JsonSerialization::dataWithJSONObject(value, ns::JsonSerialization::PrettyPrinted);
    if (json && ns::Files::writeAtomically(path, *json + "\n", &error))
        return true;
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error.localizedDescription().c_str());
    return false;
}

// The ports of an earlier run in the folder become the preferred ones.
void preferEarlierPorts(const std::string& folder, Simulator::Options& options)
{
    auto text = ns::Files::read(folder + "/ports.json");
    auto ports = text ? ns::JsonSerialization::JSONObjectWithData(*text) : std::nullopt;
    if (!ports || !ports->is_object())
        return;
    std::vector<int> http;
    for (const ns::Value& port : ports->value("http", ns::Value::array()))
        http.push_back(ns::intValue(port));
    fakes::PortPlan::prefer(std::move(http));
    int push = ns::intValue(ports->value("push", ns::Value(0)));
    int liveFlash = ns::intValue(ports->value("liveFlash", ns::Value(0)));
    if (push > 0 && push <= 0xFFFF)
        options.pushPort = static_cast<std::uint16_t>(push);
    if (liveFlash > 0 && liveFlash <= 0xFFFF)
        options.liveFlashPort = static_cast<std::uint16_t>(liveFlash);
}

}  // namespace

int main(int argc, char** argv)
{
    std::optional<Arguments> arguments = parse(argc, argv);
    if (!arguments) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Blocked before any thread starts, so only the signal descriptor sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    int signals = signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);

    if (!arguments->runFolder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(arguments->runFolder, error);
        preferEarlierPorts(arguments->runFolder, arguments->options);
        arguments->options.stateFolder = arguments->runFolder;
    }
    Simulator simulator(arguments->options);
    if (!arguments->runFolder.empty()) {
        std::vector<int> taken = fakes::PortPlan::takenPorts();
        ns::Value ports { { "http", ns::Value::array() }, { "push", simulator.pushPort() },
            { "liveFlash", simulator.liveFlashPort() } };
        for (int port : taken)
            ports["http"].push_back(port);
        if (!writeJson(arguments->runFolder + "/ports.json", ports))
            return 1;
        ns::Error error;
        if (!ns::Files::writeAtomically(arguments->runFolder + "/authority.pem", simulator.authorityPem(), &error)) {
            std::fprintf(stderr, "cannot write the authority: %s\n", error.localizedDescription().c_str());
            return 1;
        }
    }
    if (!arguments->configPath.empty() && !writeJson(arguments->configPath, simulator.clientSettings()))
        return 1;
    std::fputs(simulator.describe().c_str(), stdout);
    if (!arguments->configPath.empty())
        std::printf("client settings in %s: start the client with BRENMOOR_CONFIG=%s\n",
                    arguments->configPath.c_str(), arguments->configPath.c_str());
    std::fflush(stdout);

    ns::RunLoop& loop = ns::RunLoop::main();
    loop.addWatch(signals, ns::RunLoop::kReadable, [&](unsigned) {
        signalfd_siginfo info;
        while (::read(signals, &info, sizeof info) == sizeof info) {
        }
        loop.stop();
    });
    simulator.start();
    loop.run();
    simulator.stop();
    ::close(signals);
    std::fputs(simulator.unserved().c_str(), stdout);
    std::printf("quotes sent: %lld\n", simulator.quotesSent());
    std::puts("stopped");
    return 0;
}
