#include "platform/foundation/ResourcesFolder.h"

#include <cstdlib>

namespace ns {

// BRENMOOR_DEFAULT_RESOURCES, an absolute path of the checkout, is given to
// this file alone: on every compile command it would keep one checkout's
// compiler cache from serving another.
std::string resourcesFolder()
{
    if (const char* env = std::getenv("BRENMOOR_RESOURCES"); env && *env)
        return env;
    return BRENMOOR_DEFAULT_RESOURCES;
}

}  // namespace ns
