/*
 * Builds a file's path under a folder named by the environment, without creating that folder.
 */
#include "tests/support/PngPath.h"

#include <cstdlib>
#include <filesystem>

namespace testsupport {

std::string pngPath(const std::string& name)
{
    const char* dir = std::getenv("BRENMOOR_PNG_DIR");
    std::filesystem::path folder = dir ? dir : std::getenv("BRENMOOR_HOME");
    // An absolute name replaces the folder.
    return (folder / name).string();
}

}  // namespace testsupport
