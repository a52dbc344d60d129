#pragma once
// The readable name of a C++ type ("ui::Button", not its mangled form), for
// descriptions and logs.

#include <string>
#include <typeinfo>

namespace ns {

std::string typeName(const std::type_info& type);

}  // namespace ns
