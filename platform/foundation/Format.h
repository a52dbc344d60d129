#pragma once
// printf-style formatting with the platform's extras: "%@" prints a value's
// description (a string as it is), "%d", "%ld", "%lld", "%u", "%f", "%.2f",
// "%02d", "%x", "%X", "%s", "%c", "%%". Arguments are converted by type, so a
// mismatched conversion never reads the wrong thing: it prints what the
// argument is (an integer to "%f" prints that number, a text to "%d" its
// longLongValue, a real to "%d" its value truncated toward zero, anything to
// "%@"/"%s" its description). A conversion with no argument left prints
// nothing; a malformed one ("%y", a trailing "%") is copied as it stands;
// "%n" writes nothing; "%1$@" positional arguments work. The full table is
// at the top of Format.cpp.

#include "platform/foundation/ValueFwd.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace ns {

class FormatArg {
public:
    FormatArg(int v) : m_v(static_cast<long long>(v)) {}
    FormatArg(long v) : m_v(static_cast<long long>(v)) {}
    FormatArg(long long v) : m_v(v) {}
    FormatArg(unsigned v) : m_v(static_cast<unsigned long long>(v)) {}
    FormatArg(unsigned long v) : m_v(static_cast<unsigned long long>(v)) {}
    FormatArg(unsigned long long v) : m_v(v) {}
    FormatArg(bool v) : m_v(static_cast<long long>(v)) {}
    FormatArg(char v) : m_v(static_cast<long long>(v)) {}
    FormatArg(float v) : m_v(static_cast<double>(v)) {}
    FormatArg(double v) : m_v(v) {}
    FormatArg(const char* v) : m_v(std::string(v ? v : "(null)")) {}
    FormatArg(std::string_view v) : m_v(std::string(v)) {}
    FormatArg(const std::string& v) : m_v(v) {}
    FormatArg(const Value& v) : m_v(&v) {}

    using Storage = std::variant<long long, unsigned long long, double, std::string, const Value*>;
    const Storage& storage() const { return m_v; }

private:
    Storage m_v;
};

std::string formatArgs(std::string_view fmt, const FormatArg* args, std::size_t count);

template <typename... Args>
std::string format(std::string_view fmt, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0) {
        return formatArgs(fmt, nullptr, 0);
    } else {
        const FormatArg list[] = { FormatArg(args)... };
        return formatArgs(fmt, list, sizeof...(Args));
    }
}

}  // namespace ns
