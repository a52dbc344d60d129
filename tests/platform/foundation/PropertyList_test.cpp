/*
 * Tests reading and writing property lists in XML and binary form. Values are written, read back
 * and compared, with dates the exception: they go in as date values and come back as plain
 * numbers. Damaged or oversized input, partly built by binaryArrays, must give an empty result and
 * an error instead of a crash or runaway expansion. The sample value is shared by the round-trip
 * and truncation tests.
 */
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <vector>

using ns::PropertyList;

namespace {

// Holds no date, because a date would not compare equal after reading; the round-trip test adds
// one itself. The value 1LL << 40 needs more than 32 bits, and 0.125 is exact in binary, so it can
// be compared with ==.
const ns::Value kSample = {
    { "text", "中文 & <tags>" },
    { "count", -42 },
    { "big", 1LL << 40 },
    { "ratio", 0.125 },
    { "on", true },
    { "list", { 1, "two", false, ns::Value::object() } },
    { "bytes", ns::makeData({ 0, 1, 2, 255 }) },
    { "nested", { { "empty", ns::Value::array() } } },
};

// A binary list of arrays: object i holds the references arrays[i]. Object
// 0 is the top.
std::string binaryArrays(const std::vector<std::vector<std::uint32_t>>& arrays)
{
    std::string out = "bplist00";
    // Writes the low width bytes of v, most significant first: append(300, 4) gives 00 00 01 2C.
    auto append = [&](std::uint64_t v, int width) {
        for (int i = width - 1; i >= 0; --i)
            out += static_cast<char>(v >> (8 * i));
    };
    std::vector<std::uint64_t> offsets;
    for (const auto& refs : arrays) {
        offsets.push_back(out.size());
        // A count below 15 fits in the low half of the marker byte, so two references give 0xA2.
        // From 15 on, that half is all ones and the count follows as a four-byte integer,
        // introduced by 0x12.
        if (refs.size() < 15) {
            out += static_cast<char>(0xA0 | refs.size());
        } else {
            out += '\xAF';
            out += '\x12';
            append(refs.size(), 4);
        }
        for (auto ref : refs)
            append(ref, 4);
    }
    // The table's position has to be taken before the offsets are appended, since the trailer
    // points at its first byte.
    std::uint64_t table = out.size();
    for (auto offset : offsets)
        append(offset, 4);
    // The trailer is 32 bytes: six zeros, the widths of offsets and references (4 each), then the
    // object count, the top object's index 0 and the table's position, each in eight bytes.
    out += std::string(6, '\0') + "\x04\x04";
    append(arrays.size(), 8);
    append(0, 8);
    append(table, 8);
    return out;
}

}  // namespace

TEST(PropertyList, XmlAndBinaryRoundTripsWithDataAndADate)
{
    ns::Value value = kSample;
    value["when"] = PropertyList::date(1'700'000'000.0);
    for (auto format : { PropertyList::Format::XML, PropertyList::Format::Binary }) {
        ns::Error error;
        auto bytes = PropertyList::dataWithPropertyList(value, format, &error);
        ASSERT_TRUE(bytes) << error.debugDescription();
        EXPECT_EQ(bytes->starts_with("bplist"), format == PropertyList::Format::Binary);

        PropertyList::Format found {};
        auto back = PropertyList::propertyListWithData(*bytes, &found, &error);
        ASSERT_TRUE(back) << error.debugDescription();
        EXPECT_EQ(found, format);
        ns::Value expected = kSample;
        expected["when"] = 1'700'000'000.0;  // dates read as seconds since 1970
        EXPECT_EQ(*back, expected);
    }
}

TEST(PropertyList, DatesReadAsSecondsSince1970)
{
    auto value = PropertyList::propertyListWithData(std::string_view(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><array>"
        "<date>2001-01-01T00:00:00Z</date><date>1970-01-01T00:00:10Z</date></array></plist>"));
    ASSERT_TRUE(value);
    // 978307200 is the start of 2001 counted from 1970, and the second date is ten seconds after
    // 1970 began.
    EXPECT_EQ(*value, ns::Value({ 978307200.0, 10.0 }));

    // The binary form keeps fractions of a second.
    auto binary = PropertyList::dataWithPropertyList(PropertyList::date(1'700'000'000.25), PropertyList::Format::Binary);
    ASSERT_TRUE(binary);
    EXPECT_EQ(PropertyList::propertyListWithData(*binary), ns::Value(1'700'000'000.25));
}

TEST(PropertyList, MalformedOrHostileInputIsAnError)
{
    std::vector<std::uint32_t> none;
    // In cycle, array 0 contains itself. The doubling list has just 65 objects, each but the last
    // naming the next one twice, so it is tiny as bytes but enormous when expanded.
    std::vector<std::vector<std::uint32_t>> cycle = { { 0 } }, doubling, deep;
    for (std::uint32_t i = 0; i < 64; ++i)
        doubling.push_back({ i + 1, i + 1 });  // 2^64 arrays once expanded
    doubling.push_back(none);
    // A chain nested 100,000 levels deep, built in binary here and as XML below; a reader that
    // recursed without a limit could run out of stack.
    for (std::uint32_t i = 0; i < 100'000; ++i)
        deep.push_back({ i + 1 });
    deep.push_back(none);
    std::string deepXml = "<plist>";
    for (int i = 0; i < 100'000; ++i)
        deepXml += "<array>";
    for (int i = 0; i < 100'000; ++i)
        deepXml += "</array>";
    deepXml += "</plist>";

    const std::string cases[] = {
        "",
        "not a property list",
        "<plist><dict><key>a</key><integer>1</integer>",
        "<!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]><plist><string>&b;</string></plist>",
        "bplist00",
        binaryArrays(cycle),
        binaryArrays(doubling),
        binaryArrays(deep),
        deepXml,
    };
    for (const auto& bytes : cases) {
        ns::Error error;
        // Only the first 40 bytes are printed on failure, because the deep cases are very large.
        EXPECT_FALSE(PropertyList::propertyListWithData(bytes, nullptr, &error)) << bytes.substr(0, 40);
        EXPECT_EQ(error.domain(), ns::Error::kCocoaDomain);
        EXPECT_EQ(error.code(), 3840);
    }

    // Shared containers within reason are fine.
    EXPECT_EQ(PropertyList::propertyListWithData(binaryArrays({ { 1, 1 }, {} })), ns::Value::parse("[[],[]]"));

    // A string holding a NUL (the binary format allows it) reads up to it.
    const unsigned char nulString[] = { 0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd1, 0x01, 0x02, 0x51, 0x6b,
        0x53, 0x61, 0x00, 0x62, 0x08, 0x0b, 0x0d, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0x11 };
    // The length is passed explicitly because the bytes contain zeros and have no terminator; a
    // view made from the pointer alone would end at the first zero.
    EXPECT_EQ(PropertyList::propertyListWithData(
                  std::string_view(reinterpret_cast<const char*>(nulString), sizeof nulString)),
        ns::Value::parse(R"({"k":"a"})"));
    // A dictionary key holding one, ASCII or UTF-16, is refused.
    const std::vector<unsigned char> nulKeys[] = {
        { 0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd1, 0x01, 0x02, 0x53, 'k', 0x00, 'x', 0x51, 'a', 0x08, 0x0b,
            0x0f, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x11 },
        { 0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd1, 0x01, 0x02, 0x62, 0x00, 'k', 0x00, 0x00, 0x51, 'a',
            0x08, 0x0b, 0x10, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
            0, 0x12 },
    };
    for (const auto& bytes : nulKeys)
        EXPECT_FALSE(PropertyList::propertyListWithData(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));

    // Every truncation of a valid binary list is refused without harm.
    auto whole = PropertyList::dataWithPropertyList(kSample, PropertyList::Format::Binary);
    // Stops the test on failure, since whole is dereferenced below.
    ASSERT_TRUE(whole);
    // Lengths run from 0 to one less than the full size, so the complete list is not tried. The
    // binary trailer sits at the end, so each shortened copy has lost part of it.
    for (std::size_t length = 0; length < whole->size(); ++length)
        EXPECT_FALSE(PropertyList::propertyListWithData(whole->substr(0, length))) << length;
}

TEST(PropertyList, NullCannotBeWritten)
{
    ns::Error error;
    // The null sits inside a dictionary, so one unsupported value at depth has to fail the whole
    // write and fill in the error.
    EXPECT_FALSE(PropertyList::dataWithPropertyList({ { "a", nullptr } }, PropertyList::Format::XML, &error));
    EXPECT_EQ(error.code(), 3852);
}
