#pragma once
// The application's home folder and its standard subfolders. The home is the
// folder that BRENMOOR_HOME names (tests give each program a fresh one), else
// $HOME/.brenmoor. Every accessor creates its folder when it is missing, so
// callers can write into it at once.

#include <filesystem>
#include <string_view>

namespace ns {

class AppHome {
public:
    static std::filesystem::path home();
    static std::filesystem::path documentsDirectory();    // <home>/Documents
    static std::filesystem::path cachesDirectory();       // <home>/Library/Caches
    static std::filesystem::path preferencesDirectory();  // <home>/Library/Preferences
    static std::filesystem::path temporaryDirectory();    // <home>/tmp
    // <home>/Library/<name>/<user id>, it and its parent mode 0700: what
    // the user's programs share and no other user may read.
    static std::filesystem::path userPrivateDirectory(std::string_view name);

    // A new, empty, uniquely named folder inside temporaryDirectory(); the
    // caller removes it when done. Empty path when it cannot be created.
    static std::filesystem::path makeTemporaryFolder(std::string_view prefix = "tmp");
};

}  // namespace ns
