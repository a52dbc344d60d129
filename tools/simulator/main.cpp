// brenmoor-simulator: serves every fake peer on loopback with a moving
// market until SIGINT or SIGTERM.
//
//   brenmoor-simulator [--config FILE] [--push-port N] [--seed N] [--rate N] [--quotes N] [--faults-every SECONDS]
//
// --quotes pushes N quotes a second in all instead of --rate ticks of every
// quote; --faults-every injects the soak's faults in turn (stall, cut
// mid-body, garbage, 500, quote feed dropped, quote feed server restarted,
// advert configuration changed), each logged with the time.
//
// --config writes the settings that point the client here; start the client
// with BRENMOOR_CONFIG=FILE.

#include "tools/simulator/Simulator.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr const char* kUsage = "usage: brenmoor-simulator [--config FILE] [--push-port N] [--seed N] [--rate N] [--quotes N] [--faults-every SECONDS]\n";

struct Arguments {
    Simulator::Options options;
    std::string configPath;
};

std::optional<Arguments> parse(int argc, char** argv)
{
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        std::string_view flag = argv[i];
        if (i + 1 >= argc)
            return std::nullopt;
        std::string value = argv[++i];
        long long number = ns::longLongValue(value);
        if (flag == "--config")
            arguments.configPath = value;
        else if (flag == "--push-port" && number >= 0 && number <= 0xFFFF)
            arguments.options.pushPort = static_cast<std::uint16_t>(number);
        else if (flag == "--seed")
            arguments.options.seed = static_cast<unsigned>(number);
        else if (flag == "--rate" && number >= 1 && number <= 50)
            arguments.options.ticksPerSecond = double(number);
        else if (flag == "--quotes" && number >= 1 && number <= 10000)
            arguments.options.quotesPerSecond = double(number);
        else if (flag == "--faults-every" && number >= 1 && number <= 3600)
            arguments.options.faultEvery = double(number);
        else
            return std::nullopt;
    }
    return arguments;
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

    Simulator simulator(arguments->options);
    if (!arguments->configPath.empty()) {
        ns::Error error;
        auto json = ns::JsonSerialization::dataWithJSONObject(simulator.clientSettings(),
                                                              ns::JsonSerialization::PrettyPrinted);
        if (!json || !ns::Files::writeAtomically(arguments->configPath, *json + "\n", &error)) {
            std::fprintf(stderr, "cannot write %s: %s\n", arguments->configPath.c_str(),
                         error.localizedDescription().c_str());
            return 1;
        }
    }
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
    std::puts("stopped");
    return 0;
}
