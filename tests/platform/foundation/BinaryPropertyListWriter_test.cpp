// The binary property-list writer against the reader: every kind of value
// and every width of count, reference and offset reads back as written;
// equal scalars are stored once; what cannot be written is an error.
#include "platform/foundation/BinaryPropertyListWriter.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using ns::BinaryPropertyListWriter;
using ns::PropertyList;
using ns::Value;

namespace {

std::optional<Value> roundTrip(const Value& value, ns::Error* error = nullptr)
{
    BinaryPropertyListWriter writer;
    auto bytes = writer.finish(writer.value(value), error);
    if (!bytes)
        return std::nullopt;
    return PropertyList::propertyListWithData(*bytes);
}

Value numbers(std::size_t count, std::int64_t from)
{
    Value list = Value::array();
    for (std::size_t i = 0; i < count; ++i)
        list.push_back(from + static_cast<std::int64_t>(i));
    return list;
}

}  // namespace

TEST(BinaryPropertyListWriter, EveryKindReadsBackAsWritten)
{
    struct Case {
        const char* name;
        Value value;
        Value expected;  // null: the value itself
    };
    const std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    const std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const Case cases[] = {
        { "small and edge integers",
            Value::array({ 0, 1, 255, 256, 65535, 65536, 4294967295LL, 4294967296LL, kMax, -1, kMin }), nullptr },
        // Above the signed range the reader gives the same 64 bits back.
        { "unsigned above the signed range", Value(std::numeric_limits<std::uint64_t>::max()), Value(-1) },
        { "reals", Value::array({ 0.5, -0.0, 1e300, -2.25, 1.0 / 3 }), nullptr },
        { "booleans", Value::array({ true, false }), nullptr },
        { "ASCII, empty and long strings",
            Value::array({ "", "a", std::string(14, 'x'), std::string(15, 'y'), std::string(70000, 'z') }), nullptr },
        { "text beyond ASCII, beyond the basic plane too",
            Value::array({ "黄金 AU9999", "e\u0301", "\xF0\x9F\x93\x88 up" }), nullptr },
        { "invalid UTF-8 becomes U+FFFD",
            Value("a\xFF"
                  "b"),
            Value("a\xEF\xBF\xBD"
                  "b") },
        { "data", Value::array({ Value::binary({}), Value::binary(ns::Data(40, 7)) }), nullptr },
        { "a date reads as seconds since 1970", PropertyList::date(1765000000.25), Value(1765000000.25) },
        { "nested containers, empty ones too",
            Value { { "body", { { "event", Value::binary({ 1, 2 }) }, { "empty", Value::object() } } },
                { "list", Value::array({ Value::array(), Value::array({ 1, Value::array({ "deep" }) }) }) } },
            nullptr },
        // Counts of 15 and more follow the marker; more than 255 and 65535
        // objects widen the references, a long list the offsets.
        { "counts and widths",
            Value { { "15", numbers(15, 0) }, { "300", numbers(300, 1000) }, { "70000", numbers(70000, 100000) } },
            nullptr },
    };
    for (const auto& c : cases) {
        auto read = roundTrip(c.value);
        ASSERT_TRUE(read) << c.name;
        EXPECT_EQ(*read, c.expected.is_null() ? c.value : c.expected) << c.name;
    }
}

TEST(BinaryPropertyListWriter, EqualScalarsAreStoredOnceContainersAndDataNever)
{
    const std::string text(100, 'q');
    BinaryPropertyListWriter writer;
    std::vector<BinaryPropertyListWriter::Ref> items;
    for (int i = 0; i < 1000; ++i)
        items.push_back(writer.string(text));
    EXPECT_EQ(items.front(), items.back());
    EXPECT_EQ(writer.real(2.5), writer.real(2.5));
    EXPECT_NE(writer.integer(1), writer.real(1));
    EXPECT_NE(writer.string("x"), writer.data(ns::Data { 'x' }));
    const std::uint8_t bytes[] = { 1, 2, 3 };
    EXPECT_NE(writer.data(bytes), writer.data(bytes));
    EXPECT_NE(writer.array({}), writer.array({}));
    // Scalars alike up to their last byte, of lengths around the words they
    // are hashed in, are told apart by every byte; equal ones meet again.
    for (std::size_t length : { 1, 7, 8, 9, 15, 16, 17, 40 }) {
        std::string first(length, 'k');
        std::string second = first;
        second.back() = 'm';
        EXPECT_NE(writer.string(first), writer.string(second)) << length;
        EXPECT_EQ(writer.string(first), writer.string(std::string(length, 'k'))) << length;
    }
    EXPECT_NE(writer.integer(0x0102030405060708), writer.integer(0x0102030405060709));
    EXPECT_NE(writer.real(1.0), writer.real(std::nextafter(1.0, 2.0)));
    auto list = writer.finish(writer.array(items));
    ASSERT_TRUE(list);
    EXPECT_LT(list->size(), 2 * 1000 + text.size() + 100);
    auto read = PropertyList::propertyListWithData(*list);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), 1000u);
    EXPECT_EQ((*read)[999], text);
}

// A writer started anew writes what a fresh one does (nothing of the list
// before is shared into the next), and a list written into another one is
// the data object a finished list would be; a failed list fails the one it
// is written into.
TEST(BinaryPropertyListWriter, AWriterStartedAnewAndAListWrittenIntoAnother)
{
    const Value lists[] = { Value { { "many", numbers(300, 5) }, { "text", "shared" } },
        Value::array({ "shared", 5, Value::object(), "shared", 2.5 }) };
    auto fresh = [](const Value& value) {
        BinaryPropertyListWriter writer;
        return *writer.finish(writer.value(value));
    };
    BinaryPropertyListWriter reused;
    ns::Data given;
    for (const auto& list : lists) {
        reused.reset(std::move(given));
        auto bytes = reused.finish(reused.value(list));
        ASSERT_TRUE(bytes);
        EXPECT_EQ(*bytes, fresh(list));
        given = std::move(*bytes);
    }

    BinaryPropertyListWriter outer;
    std::vector<BinaryPropertyListWriter::Ref> items { outer.string("before") };
    for (const auto& list : lists) {
        reused.reset();
        items.push_back(outer.list(reused, reused.value(list)));
    }
    auto bytes = outer.finish(outer.array(items));
    ASSERT_TRUE(bytes);
    auto read = PropertyList::propertyListWithData(*bytes);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 3u);
    EXPECT_EQ((*read)[0], "before");
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(ns::dataOf((*read)[i + 1]), fresh(lists[i])) << i;

    reused.reset();
    const auto broken = reused.value(Value { { "a", nullptr } });
    BinaryPropertyListWriter failing;
    failing.list(reused, broken);
    ns::Error error;
    EXPECT_FALSE(failing.finish(failing.string("x"), &error));
    EXPECT_EQ(error.code(), PropertyList::kWriteInvalidError);
}

// A writer kept for reuse writes a list a little longer than its last
// (a list of records saved again after one more came) into the memory it
// has: once the bytes it was given back have grown with room to spare, they
// are written into, not moved to a copy a few bytes larger at every list,
// and the list reads back whole.
TEST(BinaryPropertyListWriter, AKeptWriterWritesALongerListWhereItsLastWas)
{
    BinaryPropertyListWriter file, archive;
    ns::Data bytes;
    const std::uint8_t* last = nullptr;
    for (int count = 2000; count < 2006; ++count) {
        file.reset(std::move(bytes));
        archive.reset();
        std::vector<BinaryPropertyListWriter::Ref> items;
        for (int i = 0; i < count; ++i) {
            const auto before = archive.extent();
            const BinaryPropertyListWriter::Entry entry { archive.string("n"), archive.integer(i) };
            items.push_back(archive.dictionary({ &entry, 1 }));
            if (items.size() == 2)
                archive.reserveRepeats(before, count - 2);
        }
        const auto list = file.list(archive, archive.array(items));
        auto written = file.finish(file.array({ &list, 1 }));
        ASSERT_TRUE(written);
        if (count > 2001) {
            EXPECT_EQ(written->data(), last) << count;
        }
        last = written->data();
        auto read = PropertyList::propertyListWithData(*written);
        ASSERT_TRUE(read);
        auto inner = PropertyList::propertyListWithData(ns::dataOf((*read)[0]));
        ASSERT_TRUE(inner);
        ASSERT_EQ(inner->size(), static_cast<std::size_t>(count));
        EXPECT_EQ((*inner)[count - 1]["n"], count - 1);
        bytes = std::move(*written);
    }
}

TEST(BinaryPropertyListWriter, WhatCannotBeWrittenIsAnError)
{
    Value tooDeep = Value::array();
    for (std::size_t i = 1; i < PropertyList::kMaxDepth + 1; ++i)
        tooDeep = Value::array({ tooDeep });
    Value deepest = tooDeep[0];  // exactly as deep as allowed
    const std::pair<const char*, Value> cases[] = {
        { "a null", Value { { "a", nullptr } } },
        { "a NUL in a string", Value::array({ std::string("a\0b", 3) }) },
        { "a NUL in a key", Value { { std::string("a\0b", 3), 1 } } },
        { "a date out of range", PropertyList::date(1e12) },
        { "a malformed date", Value::binary({ 1, 2 }, PropertyList::kDateSubtype) },
        { "nested too deeply", tooDeep },
    };
    for (const auto& [name, value] : cases) {
        ns::Error error;
        EXPECT_FALSE(roundTrip(value, &error)) << name;
        EXPECT_EQ(error.code(), PropertyList::kWriteInvalidError) << name;
        EXPECT_FALSE(PropertyList::dataWithPropertyList(value, PropertyList::Format::Binary)) << name;
    }
    EXPECT_TRUE(roundTrip(deepest));

    // Depth counts across containers added one by one, too.
    BinaryPropertyListWriter writer;
    auto ref = writer.array({});
    for (std::size_t i = 1; i <= PropertyList::kMaxDepth; ++i)
        ref = writer.array({ &ref, 1 });
    EXPECT_TRUE(writer.failed());
    EXPECT_FALSE(writer.finish(ref));
}
