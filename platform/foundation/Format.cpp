// printf-style formatting over typed arguments.
//
// Each conversion takes the next argument and converts it by what the
// argument is, never by what the conversion claims, so a mismatch prints a
// sensible text instead of reading the wrong memory:
//
//   conversion        integer arg        real arg               text arg          ns::Value arg
//   %d %i             the value          truncated toward 0     longLongValue     integerValue
//   %u %o %x %X       two's complement   truncated toward 0     longLongValue     integerValue
//                     (32 bits without l/ll, 64 with)
//   %f %e %g %a ...   converted          the value              doubleValue       doubleValue
//   %@ %s %S          decimal text       shortest round trip    the text          description()
//   %c %C             code point         truncated code point   first character   first character
//   %p                "0x" + hex
//
// %hd and %hhd narrow to short and signed char, %hu/%hhu to 16 and 8 bits,
// as C does; without a length modifier %d prints the whole 64-bit value.
// Width and precision of the text conversions count UTF-16 units, as the
// platform's "%@" does, and never cut a character in two.
//
// Positional arguments ("%2$@", "%*1$d") are supported. A conversion with no
// argument left prints nothing. "%n" consumes its argument and writes
// nothing. A malformed conversion ("%y", a trailing "%", "%5") is copied to
// the output as it stands. Widths and precisions above 10000 are cut to
// 10000, so a hostile format cannot ask for gigabytes.

#include "platform/foundation/Format.h"

#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace ns {

namespace {

constexpr int kMaxWidth = 10000;

struct Spec {
    std::string flags;
    int width = -1;      // -1: none
    int precision = -1;  // -1: none
    std::string length;  // "", "hh", "h", "l", "ll", "q", "L", "z", "j", "t"
    char conversion = 0;
    bool leftAlign() const { return flags.find('-') != std::string::npos; }
};

long long truncated(double d)
{
    if (std::isnan(d))
        return 0;
    if (d <= static_cast<double>(LLONG_MIN))
        return LLONG_MIN;
    if (d >= static_cast<double>(LLONG_MAX))
        return LLONG_MAX;
    return static_cast<long long>(d);
}

// The integer an argument stands for (see the table above).
struct Integer {
    bool isUnsigned = false;
    long long s = 0;
    unsigned long long u = 0;
};

Integer integerOf(const FormatArg& arg)
{
    Integer n;
    const auto& st = arg.storage();
    if (auto p = std::get_if<long long>(&st)) {
        n.s = *p;
    } else if (auto p = std::get_if<unsigned long long>(&st)) {
        n.isUnsigned = true;
        n.u = *p;
    } else if (auto p = std::get_if<double>(&st)) {
        n.s = truncated(*p);
    } else if (auto p = std::get_if<std::string>(&st)) {
        n.s = longLongValue(std::string_view(*p));
    } else if (auto p = std::get_if<const Value*>(&st)) {
        const Value& v = **p;
        if (v.is_number_unsigned()) {
            n.isUnsigned = true;
            n.u = v.get<std::uint64_t>();
        } else {
            n.s = integerValue(v);  // reals truncate toward zero
        }
    }
    return n;
}

long long signedOf(const FormatArg& arg)
{
    const Integer n = integerOf(arg);
    if (!n.isUnsigned)
        return n.s;
    return n.u > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(n.u);
}

double realOf(const FormatArg& arg)
{
    const auto& st = arg.storage();
    if (auto p = std::get_if<long long>(&st))
        return static_cast<double>(*p);
    if (auto p = std::get_if<unsigned long long>(&st))
        return static_cast<double>(*p);
    if (auto p = std::get_if<double>(&st))
        return *p;
    if (auto p = std::get_if<std::string>(&st))
        return doubleValue(std::string_view(*p));
    if (auto p = std::get_if<const Value*>(&st))
        return doubleValue(**p);
    return 0.0;
}

std::string textOf(const FormatArg& arg)
{
    const auto& st = arg.storage();
    if (auto p = std::get_if<std::string>(&st))
        return *p;
    if (auto p = std::get_if<long long>(&st))
        return std::to_string(*p);
    if (auto p = std::get_if<unsigned long long>(&st))
        return std::to_string(*p);
    if (auto p = std::get_if<double>(&st))
        return realDescription(*p);
    if (auto p = std::get_if<const Value*>(&st))
        return description(**p);
    return {};
}

// snprintf with a format built from the spec; the argument type is fixed by
// the caller, so the call is always well-typed.
template <typename T>
std::string printTyped(const Spec& spec, const char* lengthMod, char conversion, T value)
{
    std::string f = "%";
    f += spec.flags;
    if (spec.width >= 0)
        f += std::to_string(spec.width);
    if (spec.precision >= 0)
        f += "." + std::to_string(spec.precision);
    f += lengthMod;
    f += conversion;
    char small[128];
    const int n = std::snprintf(small, sizeof small, f.c_str(), value);
    if (n < 0)
        return {};
    if (static_cast<std::size_t>(n) < sizeof small)
        return std::string(small, static_cast<std::size_t>(n));
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), f.c_str(), value);
    big.resize(static_cast<std::size_t>(n));
    return big;
}

std::string padded(const Spec& spec, std::string text)
{
    if (spec.width < 0)
        return text;
    const std::size_t len = utf16Length(text);
    if (len >= static_cast<std::size_t>(spec.width))
        return text;
    const std::string pad(static_cast<std::size_t>(spec.width) - len, ' ');
    return spec.leftAlign() ? text + pad : pad + text;
}

std::string formatSigned(const Spec& spec, const Integer& n)
{
    if (n.isUnsigned && n.u > static_cast<unsigned long long>(LLONG_MAX))
        return printTyped(spec, "ll", 'u', n.u);
    long long v = n.isUnsigned ? static_cast<long long>(n.u) : n.s;
    if (spec.length == "hh")
        v = static_cast<signed char>(v);
    else if (spec.length == "h")
        v = static_cast<short>(v);
    return printTyped(spec, "ll", 'd', v);
}

std::string formatUnsigned(const Spec& spec, const Integer& n, char conversion)
{
    unsigned long long u;
    if (n.isUnsigned)
        u = n.u;
    else if (n.s < 0 && spec.length.empty() && n.s >= INT_MIN)
        u = static_cast<unsigned int>(static_cast<int>(n.s));  // C's int wraps to 32 bits
    else
        u = static_cast<unsigned long long>(n.s);
    if (spec.length == "hh")
        u = static_cast<unsigned char>(u);
    else if (spec.length == "h")
        u = static_cast<unsigned short>(u);
    return printTyped(spec, "ll", conversion, u);
}

std::string formatText(const Spec& spec, std::string text)
{
    if (spec.precision >= 0)
        text = utf16SubstringTo(text, static_cast<std::size_t>(spec.precision));
    return padded(spec, std::move(text));
}

// The first character of a text (a whole surrogate pair when it is one).
std::string firstCharacter(const std::string& s)
{
    return utf16SubstringTo(s, utf16SubstringTo(s, 1).empty() ? 2 : 1);
}

std::string formatCharacter(const Spec& spec, const FormatArg& arg)
{
    const auto& st = arg.storage();
    if (auto p = std::get_if<std::string>(&st))
        return padded(spec, firstCharacter(*p));
    if (auto p = std::get_if<const Value*>(&st); p && (*p)->is_string())
        return padded(spec, firstCharacter((*p)->get_ref<const std::string&>()));
    long long v = signedOf(arg);
    if (v < 0 || v > 0x10FFFF)
        v = 0xFFFD;
    std::string text;
    if (v != 0)
        appendUtf8(text, static_cast<char32_t>(v));
    return padded(spec, text);
}

bool isFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0' || c == '\''; }

bool isDigitChar(char c) { return c >= '0' && c <= '9'; }

// Reads decimal digits at i, capped; returns -1 when there are none.
int readNumber(std::string_view fmt, std::size_t& i)
{
    if (i >= fmt.size() || !isDigitChar(fmt[i]))
        return -1;
    long v = 0;
    while (i < fmt.size() && isDigitChar(fmt[i])) {
        if (v <= kMaxWidth * 10L)
            v = v * 10 + (fmt[i] - '0');
        ++i;
    }
    return static_cast<int>(std::min<long>(v, INT_MAX));
}

}  // namespace

std::string formatArgs(std::string_view fmt, const FormatArg* args, std::size_t count)
{
    std::string out;
    out.reserve(fmt.size() + 16);
    std::size_t nextArg = 0;

    auto argAt = [&](int position) -> const FormatArg* {
        // position > 0: explicit "n$"; otherwise the next one in order.
        if (position > 0)
            return static_cast<std::size_t>(position) <= count ? &args[position - 1] : nullptr;
        if (nextArg < count)
            return &args[nextArg++];
        ++nextArg;
        return nullptr;
    };
    // "*" or "*n$": an integer argument.
    auto starValue = [&](std::size_t& i, bool& missing) -> long long {
        std::size_t j = i;
        int pos = readNumber(fmt, j);
        int position = 0;
        if (pos > 0 && j < fmt.size() && fmt[j] == '$') {
            position = pos;
            i = j + 1;
        }
        const FormatArg* a = argAt(position);
        if (!a) {
            missing = true;
            return 0;
        }
        return signedOf(*a);
    };

    std::size_t i = 0;
    while (i < fmt.size()) {
        const std::size_t pct = fmt.find('%', i);
        if (pct == std::string_view::npos) {
            out.append(fmt.substr(i));
            break;
        }
        out.append(fmt.substr(i, pct - i));
        const std::size_t start = pct;
        i = pct + 1;
        if (i < fmt.size() && fmt[i] == '%') {
            out += '%';
            ++i;
            continue;
        }

        Spec spec;
        int position = 0;
        {
            std::size_t j = i;
            const int pos = readNumber(fmt, j);
            if (pos > 0 && j < fmt.size() && fmt[j] == '$') {
                position = pos;
                i = j + 1;
            }
        }
        while (i < fmt.size() && isFlag(fmt[i])) {
            if (fmt[i] != '\'' && spec.flags.find(fmt[i]) == std::string::npos)
                spec.flags += fmt[i];
            ++i;
        }
        bool missingStar = false;
        if (i < fmt.size() && fmt[i] == '*') {
            ++i;
            long long w = starValue(i, missingStar);
            if (w < 0) {
                if (spec.flags.find('-') == std::string::npos)
                    spec.flags += '-';
                w = -w;
            }
            spec.width = static_cast<int>(std::min<long long>(w, kMaxWidth));
        } else {
            const int w = readNumber(fmt, i);
            spec.width = w < 0 ? -1 : std::min(w, kMaxWidth);
        }
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            if (i < fmt.size() && fmt[i] == '*') {
                ++i;
                const long long p = starValue(i, missingStar);
                spec.precision = p < 0 ? -1 : static_cast<int>(std::min<long long>(p, kMaxWidth));
            } else {
                const int p = readNumber(fmt, i);
                spec.precision = p < 0 ? 0 : std::min(p, kMaxWidth);
            }
        }
        if (i < fmt.size()) {
            const char c = fmt[i];
            if ((c == 'h' || c == 'l') && i + 1 < fmt.size() && fmt[i + 1] == c) {
                spec.length = std::string(2, c);
                i += 2;
            } else if (c == 'h' || c == 'l' || c == 'q' || c == 'L' || c == 'z' || c == 'j' || c == 't') {
                spec.length = std::string(1, c);
                i += 1;
            }
        }
        if (i >= fmt.size()) {  // ran off the end: not a conversion
            out.append(fmt.substr(start));
            break;
        }
        spec.conversion = fmt[i++];
        if (spec.conversion == '%') {  // "%5%": glibc prints one '%'
            out += '%';
            continue;
        }
        static const std::string_view known = "diouxXDOUeEfFgGaAcCsS@pn";
        if (known.find(spec.conversion) == std::string_view::npos) {
            out.append(fmt.substr(start, i - start));
            continue;
        }
        const FormatArg* arg = argAt(position);
        if (!arg || missingStar)
            continue;  // too few arguments: nothing for this conversion

        switch (spec.conversion) {
        case 'd': case 'i': case 'D':
            out += formatSigned(spec, integerOf(*arg));
            break;
        case 'u': case 'U':
            out += formatUnsigned(spec, integerOf(*arg), 'u');
            break;
        case 'o': case 'O':
            out += formatUnsigned(spec, integerOf(*arg), 'o');
            break;
        case 'x': case 'X':
            out += formatUnsigned(spec, integerOf(*arg), spec.conversion);
            break;
        case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
            out += printTyped(spec, "", spec.conversion, realOf(*arg));
            break;
        case 'c': case 'C':
            out += formatCharacter(spec, *arg);
            break;
        case 's': case 'S': case '@':
            out += formatText(spec, textOf(*arg));
            break;
        case 'p': {
            const Integer n = integerOf(*arg);
            out += padded(spec, "0x" + printTyped(Spec {}, "ll", 'x', n.isUnsigned ? n.u : static_cast<unsigned long long>(n.s)));
            break;
        }
        case 'n':
            break;  // never writes through an argument
        }
    }
    return out;
}

}  // namespace ns
