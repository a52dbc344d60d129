#pragma once
// URLs handed between the programs of one user, as the phone hands a URL of
// another app's scheme to that app.
//
// A program that serves schemes makes one FIFO per scheme in a folder of the
// user's own under the application home (folder mode 0700, FIFOs 0600, so
// only the user's programs can hand URLs over) and reads it on the main run
// loop. Opening a URL writes one frame "<sender>\n<url>\0" to the FIFO of its
// scheme; a frame fits in one atomic pipe write, so frames of several
// senders never mix. A FIFO whose program has ended has no reader: opening
// it fails, and the scheme then counts as not installed.

#include "platform/foundation/RunLoop.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class URLSchemeExchange {
public:
    // The URL and the sending program's name.
    using Receiver = std::function<void(const std::string& url, const std::string& sender)>;

    URLSchemeExchange() = default;
    ~URLSchemeExchange();
    URLSchemeExchange(const URLSchemeExchange&) = delete;
    URLSchemeExchange& operator=(const URLSchemeExchange&) = delete;

    // Serves `schemes` (lower case, letters, digits, "+", "-" and "."):
    // URLs that other programs open with them go to `receiver` on the main
    // run loop. False when a scheme is not valid or is served by another
    // running program; then nothing is served.
    bool serve(const std::vector<std::string>& schemes, Receiver receiver);
    // Ends serving (also on destruction): the FIFOs are removed.
    void stop();

    // Whether a running program (another one or this one) serves the scheme.
    static bool isServed(std::string_view scheme);
    // Hands the URL to the program that serves its scheme. False when none
    // does, the URL holds a NUL or is too long for one frame, or the
    // program's FIFO is full.
    static bool deliver(std::string_view scheme, std::string_view url, std::string_view sender);

    static std::filesystem::path directory();
    static bool isValidScheme(std::string_view scheme);

private:
    void readFrames(int fd);

    struct Served {
        std::string scheme;
        int fd { -1 };
        ns::RunLoop::WatchId watch { 0 };
        std::string pending;  // bytes of a frame not complete yet
    };
    std::vector<Served> m_served;
    Receiver m_receiver;
};

}  // namespace ui
