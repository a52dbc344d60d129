// The Blipper app for the single sign-on: it serves the schemes
// "blippersso", "blipperhdsso" and "blipper" to the user's other programs,
// and answers each login URL it is handed by opening the caller's callback
// URL (fakes::FakeBlipperApp). It runs in the application home of the
// program it serves (BRENMOOR_HOME), prints "ready" once it serves, and
// ends on SIGTERM or SIGINT.
//
//   brenmoor-blipper-peer --app-key KEY [--redirect-uri URI] [--uid ID] [--token TOKEN]
//                         [--answer ANSWER]...
//
// The redirect URI is the setting "sharing.blipperRedirectUrl" unless given.

#include "platform/foundation/Configuration.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/URLSchemeExchange.h"
#include "tests/fakes/FakeBlipperApp.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

class PeerDelegate : public ui::ApplicationDelegate {
public:
    explicit PeerDelegate(fakes::FakeBlipperApp app)
        : m_app(std::move(app))
    {
    }

    bool openURL(ui::Application& application, const std::string& url, const std::string& sender) override
    {
        std::optional<std::string> answer = m_app.answer(url);
        std::string start = url.substr(0, url.find('?'));
        if (!answer) {
            std::cout << "refused " << start << " from " << sender << ": " << m_app.complaint() << std::endl;
            return false;
        }
        bool opened = application.openURL(*answer);
        std::cout << "answered " << start << " from " << sender << " with " << answer->substr(0, answer->find('?'))
                  << (opened ? "" : " (not opened)") << std::endl;
        return true;
    }

private:
    fakes::FakeBlipperApp m_app;
};

int usage()
{
    std::cerr << "usage: brenmoor-blipper-peer --app-key KEY [--redirect-uri URI] [--uid ID] [--token TOKEN] [--answer "
                 "ANSWER]...\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    fakes::FakeBlipperApp::Account account;
    std::vector<std::string> answers;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (i + 1 >= argc)
            return usage();
        std::string value = argv[++i];
        if (option == "--app-key")
            account.appKey = value;
        else if (option == "--redirect-uri")
            account.redirectURI = value;
        else if (option == "--uid")
            account.uid = value;
        else if (option == "--token")
            account.accessToken = value;
        else if (option == "--answer" && fakes::FakeBlipperApp::isValidAnswer(value))
            answers.push_back(value);
        else
            return usage();
    }
    if (account.redirectURI.empty())
        account.redirectURI = ns::Configuration::shared().string("sharing.blipperRedirectUrl");
    if (account.appKey.empty() || account.redirectURI.empty())
        return usage();

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    int signals = signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    ns::RunLoop::main().addWatch(signals, ns::RunLoop::kReadable, [](unsigned) { ns::RunLoop::main().stop(); });

    auto delegate = std::make_shared<PeerDelegate>(fakes::FakeBlipperApp(account, answers));
    ui::Application& application = ui::Application::shared();
    application.setDelegate(delegate);
    const char* schemes[] = { "blippersso", "blipperhdsso", "blipper" };
    for (const char* scheme : schemes) {
        if (!application.publishURLScheme(scheme)) {
            std::cerr << "brenmoor-blipper-peer: another program answers " << scheme << "\n";
            return 1;
        }
    }
    std::cout << "ready" << std::endl;
    ns::RunLoop::main().run();
    for (const char* scheme : schemes)
        ui::URLSchemeExchange::withdraw(scheme);
    ::close(signals);
    return 0;
}
