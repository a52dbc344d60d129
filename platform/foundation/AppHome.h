#pragma once
// The application's home folder and its standard subfolders. The home is the
// folder that BRENMOOR_HOME names (tests give each program a fresh one), else
// .brenmoor in the user's home folder ($HOME when it is set and not empty,
// else the password database's). Every accessor creates its folder when it
// is missing (mode 0700), so callers can write into it at once.
//
// The home and the private folders are the user's own: each is made with
// mode 0700 and opened without following a symbolic link, and it must be a
// folder of this user that no other user may write into (one that others
// may only read, as an older home made with the umask, is closed to them).
// Every folder above it, up to "/", must belong to the user or to root and,
// when others may write into it, be sticky (as /tmp is), so that nobody else
// can put another folder or a link in place of any part of its path once it
// was checked: the keychain and the URL scheme sockets are then safely used
// by path. The path is walked from "/" one folder at a time, each opened
// without following a link and checked before anything is made in it; a link
// on the way is followed only when it belongs to the user or to root. Another
// user could otherwise have made the folder first, or put a link there, and
// read or replace what the programs keep in it. A home that fails this (or
// no home at all, or one whose path leaves no room below the system's path
// limit for the files kept in it) ends the program with a message saying
// why, before anything is made: nothing can work without it, and nothing may
// be written into a folder someone else controls.

#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace ns {

class AppHome {
public:
    // The home, checked as above, as an absolute path.
    static std::filesystem::path home();
    // Where the home is by the environment, neither made nor checked; empty
    // when there is no home folder at all.
    static std::filesystem::path location();
    static std::filesystem::path documentsDirectory();    // <home>/Documents
    static std::filesystem::path cachesDirectory();       // <home>/Library/Caches
    static std::filesystem::path preferencesDirectory();  // <home>/Library/Preferences
    static std::filesystem::path temporaryDirectory();    // <home>/tmp
    // <home>/Library/<name>/<user id>, it and its parent private folders:
    // what the user's programs share and no other user may read. An empty
    // path (logged) when either is not the user's own: write nothing then.
    static std::filesystem::path userPrivateDirectory(std::string_view name);

    // Makes `folder` (mode 0700, its missing parents too) when it is missing
    // and checks it and its parents as above. False, with the reason logged,
    // when it is not the user's own.
    static bool ensurePrivateFolder(const std::filesystem::path& folder);
    // The same, and the checked folder stays open in `descriptor` (when not
    // null; the caller closes it), so files can be opened relative to the
    // very folder that was checked.
    static bool openPrivateFolder(const std::filesystem::path& folder, int* descriptor);
    // The same checks for `owner` in place of the program's user, so that a
    // test can stand in for another user without being root.
    static bool openPrivateFolder(const std::filesystem::path& folder, uid_t owner, int* descriptor);

    // A new, empty, uniquely named folder inside temporaryDirectory(); the
    // caller removes it when done. Empty path when it cannot be created.
    static std::filesystem::path makeTemporaryFolder(std::string_view prefix = "tmp");
};

}  // namespace ns
