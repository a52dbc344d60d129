/*
 * Compares the text ns::format returns with fixed expected text, for ordinary conversions and for
 * formats that do not fit their arguments. The table test makes each result while its table is
 * being built, then checks them in one loop, so a new case needs only a new row. The second test
 * passes one result back in as a format, as happens when part of a format comes from a server.
 */
#include "platform/foundation/Format.h"

#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

struct Case {
    const char* name;
    // Owned by the row, so comparing it with want compares the characters, not two pointers.
    std::string got;
    const char* want;
};

}  // namespace

TEST(Format, ConversionsTable)
{
    // The value of b contains a space, so the dictionary text puts it in quotes while the 1 stands
    // bare.
    const ns::Value dict = { { "a", 1 }, { "b", "x y" } };
    const ns::Value price = 1.5;
    // Text without leading digits: %@ prints it as it is, while %d and %.1f read it as zero.
    const ns::Value code = "SGE";
    // Width counts characters but the precision of %s counts bytes: "中文" is two characters and
    // gets three spaces under %5@, while the four-byte emoji does not fit into %.1s and prints
    // nothing. The last row compares a length, since a width of 99999999 is cut to 10000.
    const Case cases[] = {
        // The platform's "%@": strings as they are, numbers in shortest form.
        { "%@ string", ns::format("excode=%@&time=%@", std::string("SGE"), "1700000000"), "excode=SGE&time=1700000000" },
        { "%@ value string", ns::format("[%@]", code), "[SGE]" },
        { "%@ value real", ns::format("%@", price), "1.5" },
        { "%@ int", ns::format("%@", 42), "42" },
        { "%@ double", ns::format("%@ %@ %@", 0.1, 3.0, 1e20), "0.1 3 1e+20" },
        { "%@ dictionary", ns::format("%@", dict), "{\n    a = 1;\n    b = \"x y\";\n}" },
        { "%@ width", ns::format("[%5@|%-5@]", "中文", "ab"), "[   中文|ab   ]" },
        { "%d", ns::format("%d|%i|%+d", 7, -12, 3), "7|-12|+3" },
        { "%02d", ns::format("%02d:%02d", 9, 5), "09:05" },
        { "%ld %lld", ns::format("%ld %lld", 1700000000123L, LLONG_MIN), "1700000000123 -9223372036854775808" },
        { "%u %x %X", ns::format("%u %x %X %08x", 42u, 255, 255, 0xbeef), "42 ff FF 0000beef" },
        { "%x negative int", ns::format("%x %lx", -1, -1L), "ffffffff ffffffffffffffff" },
        { "%.2f", ns::format("%.2f", 3.14159), "3.14" },
        { "%f", ns::format("%f", 2.5), "2.500000" },
        { "%0.4f %8.3f", ns::format("DIF=%0.4f|%8.3f", -0.12345, 1.0), "DIF=-0.1235|   1.000" },
        { "%.*f", ns::format("%.*f", 2, 1.005), "1.00" },
        { "%e %g", ns::format("%e %g", 12345.678, 0.0001), "1.234568e+04 0.0001" },
        { "%%", ns::format("100%% %d%%", 5), "100% 5%" },
        { "%s with string", ns::format("%s-%s", std::string("a"), "b"), "a-b" },
        { "%.3s", ns::format("%.3s|%.1s", "abcdef", "😀x"), "abc|" },
        { "%c", ns::format("%c%c%C", 'A', 0x4E2D, 0x1F600), "A中😀" },
        { "positional", ns::format("%2$@ %1$@", "world", "hello"), "hello world" },
        // Mismatched arguments print what the argument is.
        { "int to %f", ns::format("%.1f", 3), "3.0" },
        { "real to %d", ns::format("%d|%d", 3.99, -2.5), "3|-2" },
        { "string to %d", ns::format("%d|%d|%d", "42abc", "abc", " -7"), "42|0|-7" },
        { "string to %f", ns::format("%.2f|%.1f", "1.005e2x", "junk"), "100.50|0.0" },
        { "value to %d", ns::format("%d %.1f", code, code), "0 0.0" },
        { "int to %s", ns::format("%s", 12), "12" },
        { "bool to %d", ns::format("%d", true), "1" },
        // Too few arguments: the missing conversions print nothing.
        { "too few", ns::format("a=%@ b=%d c=%.2f"), "a= b= c=" },
        { "too few partly", ns::format("%@-%@-%@", "x"), "x--" },
        { "star missing", ns::format("[%*d]"), "[]" },
        // Malformed conversions are copied as they stand.
        { "unknown conversion", ns::format("%y %k", 1), "%y %k" },
        { "trailing percent", ns::format("100%"), "100%" },
        { "trailing width", ns::format("x %5"), "x %5" },
        { "%n never writes", ns::format("a%nb", 1), "ab" },
        { "huge width capped", std::to_string(ns::format("%99999999d", 1).size()), "10000" },
    };
    // A failed row does not stop the loop; its name tells which conversion broke.
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(Format, PriceFormatBuiltFromServerDigitsCannotCrash)
{
    // A format assembled from server text ("%@.%@f" with Decimal "2f%s%n")
    // stays harmless: extra conversions print nothing, %n writes nothing.
    const std::string fmt = ns::format("%@.%@f", "%", "2f%s%n");
    // Inserted text is not scanned again: the "%" and the "%s%n" come out as plain characters and
    // become conversions only in the next call.
    EXPECT_EQ(fmt, "%.2f%s%nf");
    // %.2f takes the one argument and gives 3.14, %s finds none left, %n prints nothing, and the
    // final f is plain text.
    EXPECT_EQ(ns::format(fmt, 3.14159), "3.14f");
}
