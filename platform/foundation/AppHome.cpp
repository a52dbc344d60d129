#include "platform/foundation/AppHome.h"

#include "platform/foundation/Log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace ns {

namespace fs = std::filesystem;

// Creation failures are logged, not fatal: the caller's own file operation
// then fails with an error that names the path.
static fs::path ensured(fs::path dir)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec)
        log("AppHome: cannot create " + dir.string() + ": " + ec.message());
    return dir;
}

fs::path AppHome::home()
{
    if (const char* env = std::getenv("BRENMOOR_HOME"); env && *env)
        return ensured(env);
    const char* user = std::getenv("HOME");
    fs::path base = user && *user ? fs::path(user) : fs::temp_directory_path();
    return ensured(base / ".brenmoor");
}

fs::path AppHome::documentsDirectory() { return ensured(home() / "Documents"); }
fs::path AppHome::cachesDirectory() { return ensured(home() / "Library" / "Caches"); }
fs::path AppHome::preferencesDirectory() { return ensured(home() / "Library" / "Preferences"); }
fs::path AppHome::temporaryDirectory() { return ensured(home() / "tmp"); }

fs::path AppHome::userPrivateDirectory(std::string_view name)
{
    fs::path shared = ensured(home() / "Library") / std::string(name);
    fs::path user = shared / std::to_string(::getuid());
    for (const fs::path& folder : { shared, user }) {
        ::mkdir(folder.c_str(), 0700);
        ::chmod(folder.c_str(), 0700);
    }
    return user;
}

fs::path AppHome::makeTemporaryFolder(std::string_view prefix)
{
    std::string pattern = (temporaryDirectory() / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        log("AppHome: cannot create a temporary folder in " + temporaryDirectory().string());
        return {};
    }
    return pattern;
}

}  // namespace ns
