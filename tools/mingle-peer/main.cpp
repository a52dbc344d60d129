// brenmoor-mingle-peer: the fake Mingle app, answering the application's
// hand-overs until it is stopped. Options:
//   --share-result N     result of every message answer (0; -2 cancels)
//   --answer-command C   2010 or 2020 (2020)
//   --auth-code CODE     the login code handed back (mingle-code-1)
//   --deny-login         the user refuses every login
//   --record FILE        appends each hand-over as a JSON line
// The application home (BRENMOOR_HOME) must be the application's.

#include "platform/foundation/RunLoop.h"
#include "tools/mingle-peer/MinglePeerApp.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    MinglePeerApp::Options options;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        bool hasValue = i + 1 < argc;
        if (argument == "--share-result" && hasValue)
            options.shareResult = std::atoi(argv[++i]);
        else if (argument == "--answer-command" && hasValue)
            options.answerCommand = static_cast<unsigned>(std::atoi(argv[++i]));
        else if (argument == "--auth-code" && hasValue)
            options.authCode = argv[++i];
        else if (argument == "--deny-login")
            options.denyLogin = true;
        else if (argument == "--record" && hasValue)
            options.recordFile = argv[++i];
        else {
            std::fprintf(stderr, "brenmoor-mingle-peer: unknown option %s\n", argument.c_str());
            return 2;
        }
    }
    MinglePeerApp peer(options);
    if (!peer.start()) {
        std::fprintf(stderr, "brenmoor-mingle-peer: another program answers mingle:// already\n");
        return 1;
    }
    std::fprintf(stderr, "brenmoor-mingle-peer: answering mingle://\n");
    ns::RunLoop::main().run();
    return 0;
}
