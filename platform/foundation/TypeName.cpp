/*
 * Demangles through the C++ ABI into a malloc'd buffer, falling back to the raw name on failure.
 */
#include "platform/foundation/TypeName.h"

#include <cxxabi.h>

#include <cstdlib>

std::string ns::typeName(const std::type_info& type)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    return name;
}
