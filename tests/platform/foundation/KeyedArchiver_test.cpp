/*
 * Archives small Coding types and reads them back, checking both the values and the class of each
 * object. An object's encodeWithCoder puts its fields under string keys, and the static
 * initWithCoder of the class the caller asks for fetches them by the same keys. The tests go from
 * plain round trips through refused classes and damaged bytes to long lists whose objects differ
 * in keys, key order or kind of value from the one before.
 */
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <variant>

namespace {

// The smallest class with a real and an integer field. The keys in encodeWithCoder and
// initWithCoder must match, since a key that is not found reads as an empty value rather than
// failing.
struct Point : ns::Coding {
    static constexpr std::string_view kCodingClassName = "Point";
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override
    {
        coder.encodeDouble(x, "x");
        coder.encodeInt64(y, "y");
    }
    static std::shared_ptr<Point> initWithCoder(ns::KeyedUnarchiver& coder)
    {
        auto p = std::make_shared<Point>();
        p->x = coder.decodeDouble("x");
        p->y = coder.decodeInt64("y");
        return p;
    }
    double x { 0 };
    long long y { 0 };
};

// A class no reader below accepts; counts how often its decoding runs.
struct Intruder : ns::Coding {
    static constexpr std::string_view kCodingClassName = "Intruder";
    // Shared by all instances and never reset, so it must still be zero when the class check test
    // ends; no other test may decode an Intruder.
    static inline int decoded = 0;
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override { coder.encodeString("boo", "x"); }
    static std::shared_ptr<Intruder> initWithCoder(ns::KeyedUnarchiver&)
    {
        // Counted before anything else, so even a decoding whose result is thrown away leaves its
        // mark.
        ++decoded;
        return std::make_shared<Intruder>();
    }
};

// Covers the remaining kinds of field: text, flag, bytes, a free value, one nested object and a
// list of objects.
struct Shape : ns::Coding {
    static constexpr std::string_view kCodingClassName = "Shape";
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override
    {
        coder.encodeString(name, "name");
        coder.encodeBool(filled, "filled");
        coder.encodeData(tag, "tag");
        coder.encodeValue(extra, "extra");
        // A missing origin leaves its key out altogether, which is how it comes back as null. The
        // corners are put even when the list is empty.
        if (origin)
            coder.encodeObject(*origin, "origin");
        coder.encodeObjects(corners, "corners");
    }
    static std::shared_ptr<Shape> initWithCoder(ns::KeyedUnarchiver& coder)
    {
        auto s = std::make_shared<Shape>();
        s->name = coder.decodeString("name");
        s->filled = coder.decodeBool("filled");
        s->tag = coder.decodeData("tag");
        s->extra = coder.decodeValue("extra");
        // The expected class is named here, so an origin of another class is refused even though
        // the field could hold it. Nothing in this method checks for failure: a refused member
        // still makes the whole unarchiving fail.
        s->origin = coder.decodeObjectOfClass<Point>("origin");
        for (auto& corner : coder.decodeObjectsOfClass<Point>("corners"))
            s->corners.push_back(corner);
        return s;
    }
    std::string name;
    bool filled { false };
    ns::Data tag;
    ns::Value extra;
    // Points, or anything when testing the class check.
    std::shared_ptr<ns::Coding> origin;
    // Held by base class so that a test can slip in an Intruder; readers of a decoded Shape must
    // cast back to Point.
    std::vector<std::shared_ptr<ns::Coding>> corners;
};

// Puts keys of its own choosing, in its own order, some twice: objects of
// one list that do not put the same keys alike.
struct Varying : ns::Coding {
    static constexpr std::string_view kCodingClassName = "Varying";
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override
    {
        // Goes through the vector as it stands, so both the order of the keys and their repeats
        // reach the archiver.
        for (const auto& [key, value] : values)
            coder.encodeString(value, key);
    }
    static std::shared_ptr<Varying> initWithCoder(ns::KeyedUnarchiver& coder)
    {
        auto v = std::make_shared<Varying>();
        // Asks for a fixed set of keys in a fixed order, whatever was put. A decoded object
        // therefore always has five entries, with empty text for each key that was left out.
        for (const char* key : { "a", "b", "c", "d", "" })
            v->values.emplace_back(key, coder.decodeString(key));
        return v;
    }
    std::vector<std::pair<std::string, std::string>> values;
};

// Puts one value, of a kind of its own choosing, under "v".
struct OneValue : ns::Coding {
    using Kinds = std::variant<long long, double, bool, std::string>;
    static constexpr std::string_view kCodingClassName = "OneValue";
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override
    {
        // Each kind goes through its own encode method, because the kind has to survive along with
        // the value. The last branch can take the string without a check, as the other three kinds
        // are ruled out by then.
        if (auto* integer = std::get_if<long long>(&value))
            coder.encodeInt64(*integer, "v");
        else if (auto* real = std::get_if<double>(&value))
            coder.encodeDouble(*real, "v");
        else if (auto* flag = std::get_if<bool>(&value))
            coder.encodeBool(*flag, "v");
        else
            coder.encodeString(std::get<std::string>(value), "v");
    }
    static std::shared_ptr<OneValue> initWithCoder(ns::KeyedUnarchiver& coder)
    {
        auto one = std::make_shared<OneValue>();
        // Read without naming a kind, so the archive itself has to tell an integer from a real or
        // a flag.
        one->read = coder.decodeValue("v");
        return one;
    }
    Kinds value;
    // Kept apart from value, which has no place for a kind the archive should not have returned.
    ns::Value read;
};

std::shared_ptr<Point> point(double x, long long y)
{
    auto p = std::make_shared<Point>();
    p->x = x;
    p->y = y;
    return p;
}

}  // namespace

TEST(KeyedArchiver, NestedObjectsRoundTrip)
{
    Shape shape;
    shape.name = "triangle 三角";
    shape.filled = true;
    shape.tag = { 0, 7, 255 };
    shape.extra = { { "list", { 1, 2.5, "x" } } };
    shape.origin = point(1.5, -2);
    // Three objects of one class, with different coordinates so that a swapped order would be
    // noticed.
    shape.corners = { point(0, 0), point(3, 0), point(0, 4) };

    ns::Error error;
    auto data = ns::KeyedArchiver::archivedData(shape, &error);
    ASSERT_TRUE(data) << error.debugDescription();
    auto back = ns::KeyedUnarchiver::unarchivedObjectOfClass<Shape>(*data, &error);
    ASSERT_TRUE(back) << error.debugDescription();
    EXPECT_EQ(back->name, shape.name);
    EXPECT_TRUE(back->filled);
    EXPECT_EQ(back->tag, shape.tag);
    EXPECT_EQ(back->extra, shape.extra);
    auto origin = std::dynamic_pointer_cast<Point>(back->origin);
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->x, 1.5);
    EXPECT_EQ(origin->y, -2);
    ASSERT_EQ(back->corners.size(), 3u);
    // The third corner is (0, 4), so this also shows that the list kept its order.
    EXPECT_EQ(std::dynamic_pointer_cast<Point>(back->corners[2])->y, 4);

    // Keys that were never written decode as empty values.
    auto bare = ns::KeyedUnarchiver::unarchivedObjectOfClass<Shape>(*ns::KeyedArchiver::archivedData(Shape()));
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->origin);
    EXPECT_TRUE(bare->corners.empty());
}

TEST(KeyedArchiver, AnotherClassIsRefusedBeforeItsCodeRuns)
{
    Shape nested;
    // Encoding accepts any Coding object; only reading checks the class.
    nested.origin = std::make_shared<Intruder>();
    Shape listed;
    // The first corner is a proper Point, so the list passes its first element and must still be
    // refused at the second.
    listed.corners = { point(1, 1), std::make_shared<Intruder>() };
    const ns::Data archives[] = {
        *ns::KeyedArchiver::archivedData(Intruder()),  // the root itself
        *ns::KeyedArchiver::archivedData(nested),
        *ns::KeyedArchiver::archivedData(listed),
    };
    // The same error is expected whether the wrong class is the root, a member or a list element,
    // and no partly filled Shape is returned.
    for (const auto& data : archives) {
        ns::Error error;
        EXPECT_FALSE(ns::KeyedUnarchiver::unarchivedObjectOfClass<Shape>(data, &error));
        EXPECT_EQ(error.code(), ns::KeyedUnarchiver::kReadCorruptError);
        EXPECT_NE(error.localizedDescription().find("unexpected class 'Intruder'"), std::string::npos)
            << error.localizedDescription();
    }
    // Checked after all three archives: the refusal came from the stored class name, before
    // initWithCoder could run.
    EXPECT_EQ(Intruder::decoded, 0);
}

TEST(KeyedArchiver, PlainValuesAndDamagedArchives)
{
    // A plain dictionary is archived without any Coding class; its bytes entry is a kind that JSON
    // could not carry.
    ns::Value dict = { { "SharedUDID", "abc" }, { "SharedUDID_optOutTS", 1.7e9 }, { "bytes", ns::makeData({ 1 }) } };
    EXPECT_EQ(ns::KeyedUnarchiver::unarchivedValue(*ns::KeyedArchiver::archivedData(dict)), dict);

    ns::Error error;
    // A null inside a dictionary cannot be archived.
    EXPECT_FALSE(ns::KeyedArchiver::archivedData(ns::Value { { "a", nullptr } }, &error));

    // The same dictionary that unarchived above, but written without the archive's own structure
    // around it.
    auto plainList = *ns::PropertyList::dataWithPropertyList(dict, ns::PropertyList::Format::Binary);
    auto pointArchive = *ns::KeyedArchiver::archivedData(*point(1, 2));
    // From no bytes at all to a sound archive of the wrong content; the half-length copy stands
    // for a file cut short. Each must give the same error code.
    const std::vector<ns::Data> damaged = {
        {},
        { 'j', 'u', 'n', 'k' },
        ns::Data(plainList.begin(), plainList.end()),  // a property list, but no archive
        ns::Data(pointArchive.begin(), pointArchive.begin() + pointArchive.size() / 2),
        pointArchive,  // an object where a value is asked for
    };
    for (const auto& data : damaged) {
        EXPECT_FALSE(ns::KeyedUnarchiver::unarchivedValue(data, &error));
        EXPECT_EQ(error.code(), ns::KeyedUnarchiver::kReadCorruptError);
    }
}

// The objects of a list put keys at different places, leave some out, put
// one twice (the last value stands) or an empty one; each reads back as it
// was put, from an archive written with a writer of its own or one kept for
// reuse.
TEST(KeyedArchiver, KeysThatChangeFromObjectToObject)
{
    auto varying = [](std::vector<std::pair<std::string, std::string>> values) {
        auto v = std::make_shared<Varying>();
        v->values = std::move(values);
        return v;
    };
    // Each object departs from the one before in a different way: other order and a new key, a key
    // left out, a key put twice, and a first key missing with an empty key at the end.
    const std::vector<std::shared_ptr<Varying>> list = {
        varying({ { "a", "1" }, { "b", "2" }, { "c", "3" } }),
        varying({ { "b", "4" }, { "a", "5" }, { "d", "6" } }),
        varying({ { "a", "7" }, { "c", "8" } }),
        varying({ { "a", "9" }, { "a", "10" }, { "b", "11" } }),
        varying({ { "b", "13" }, { "c", "14" }, { "d", "15" }, { "", "12" } }),
    };
    // One row per object, in the order a, b, c, d and the empty key that Varying reads in, not the
    // order of writing. The second object puts b=4, a=5, d=6 and so reads 5, 4, nothing, 6,
    // nothing; the fourth puts a as 9 and then 10, and 10 stands.
    const std::vector<std::vector<std::string>> expected = { { "1", "2", "3", "", "" }, { "5", "4", "", "6", "" },
        { "7", "", "8", "", "" }, { "10", "11", "", "", "" }, { "", "13", "14", "15", "12" } };
    auto decoded = [&](const ns::Data& data) {
        // Reads the root as a list, so the coder is used directly instead of through a call that
        // returns one object.
        ns::KeyedUnarchiver coder(data);
        std::vector<std::vector<std::string>> read;
        for (const auto& object : coder.decodeObjectsOfClass<Varying>(ns::KeyedUnarchiver::kRootKey)) {
            read.emplace_back();
            for (const auto& [key, value] : object->values)
                read.back().push_back(value);
        }
        return read;
    };
    ns::KeyedArchiver own;
    own.encodeObjects(list, ns::KeyedArchiver::kRootKey);
    // Serves as the reference for the kept writer below, after its own content has been checked.
    const auto ownBytes = *own.encodedData();
    EXPECT_EQ(decoded(ownBytes), expected);
    ns::BinaryPropertyListWriter kept;
    // The second round is the one that tests reuse: after reset() the same writer must produce
    // exactly the bytes of an archiver with its own writer, with nothing left over from the first.
    for (int round = 0; round < 2; ++round) {
        ns::KeyedArchiver archiver(kept);
        archiver.encodeObjects(list, ns::KeyedArchiver::kRootKey);
        EXPECT_EQ(*archiver.encodedData(), ownBytes) << round;
        kept.reset();
    }
}

// Each object's value comes back as it was put, whatever the one before put
// under the same key: equal bits of another kind, or other text.
TEST(KeyedArchiver, ValuesThatRepeatFromObjectToObject)
{
    // A double with the same 64 bits as the integer 5, so comparing raw bits alone would take the
    // two for one value.
    const double bitsOfFive = std::bit_cast<double>(std::int64_t(5));
    // Neighbours are chosen to be easily confused: 5 and the double with its bits, 1 and true, "a"
    // and "ab", -0.0 and 0.0, false and 0. True repeats stand between them, as with "a" twice and
    // 0.5 twice.
    const std::vector<OneValue::Kinds> values = { 5LL, bitsOfFive, 5LL, 1LL, true, 1LL, std::string("a"),
        std::string("a"), std::string("ab"), std::string("a"), 0.5, 0.5, -0.0, 0.0, false, 0LL };
    std::vector<std::shared_ptr<OneValue>> list;
    std::vector<std::string> expected;
    for (const auto& value : values) {
        list.push_back(std::make_shared<OneValue>());
        list.back()->value = value;
        // Both sides are compared as text, because -0.0 == 0.0 holds for numbers and a lost sign
        // would go unnoticed. The visit builds the ns::Value from the actual kind held, so true is
        // expected as true and not as 1.
        expected.push_back(std::visit([](const auto& v) { return ns::Value(v).dump(); }, value));
    }
    ns::KeyedArchiver archiver;
    archiver.encodeObjects(list, ns::KeyedArchiver::kRootKey);
    ns::KeyedUnarchiver coder(*archiver.encodedData());
    std::vector<std::string> read;
    for (const auto& object : coder.decodeObjectsOfClass<OneValue>(ns::KeyedUnarchiver::kRootKey))
        read.push_back(object->read.dump());
    // Comparing whole lists also catches a lost or extra object, not only a wrong value.
    EXPECT_EQ(read, expected);
}
