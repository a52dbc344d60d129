#pragma once
// A database file path in a new temporary folder, so that a repeated run
// starts from nothing.

#include "platform/foundation/AppHome.h"

#include <string>

inline std::string freshPath(const std::string& name)
{
    return (ns::AppHome::makeTemporaryFolder("sqldb") / name).string();
}
