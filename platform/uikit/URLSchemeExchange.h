#pragma once
// URL schemes answered by other programs of the same user: the stand-in for
// the phone opening another app by URL. A program publishes a scheme and
// receives, on its main run loop, every URL of that scheme another program
// opens, with the opener's bundle identifier as source application.
//
// Each published scheme is a datagram socket in a folder of the user's own
// under the application home (mode 0700), beside the pasteboards, so two
// programs with the same home reach each other and nobody else reaches them.
// Nothing is run: a scheme whose program is not running cannot be opened.

#include <functional>
#include <string>
#include <string_view>

namespace ui {

class URLSchemeExchange {
public:
    using Receiver = std::function<void(const std::string& url, const std::string& sourceApplication)>;

    // Receives the scheme's URLs until withdraw (or the process ends); a
    // scheme this program holds already takes the new receiver. A scheme
    // another live program holds is not taken: false.
    static bool publish(std::string_view scheme, Receiver receiver);
    static void withdraw(std::string_view scheme);
    // A live program answers the scheme.
    static bool isAnswered(std::string_view scheme);
    // Hands the URL to the program answering its scheme; false when none does.
    static bool deliver(std::string_view scheme, const std::string& url, const std::string& sourceApplication);

    // Longest URL that can be handed over.
    static constexpr std::size_t kMaxMessage = 60 * 1024;
};

}  // namespace ui
