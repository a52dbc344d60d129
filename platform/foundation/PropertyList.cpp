/*
 * Converts between property list bytes and Value trees. Reading first checks the shape of the
 * input, with a walk over the object table for binary or an expat pass for XML, and only then lets
 * libplist build its tree, which toValue() copies into a Value. Writing XML goes the other way
 * through fromValue(), while binary output is left to BinaryPropertyListWriter. Dates are
 * asymmetric: reading yields a plain number of seconds since 1970, but writing recognises a date
 * only as the tagged binary value that date() makes.
 */
#include "platform/foundation/PropertyList.h"

#include "platform/foundation/BinaryPropertyListWriter.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/XMLParser.h"

#include <plist/plist.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace ns {

namespace {

// Seconds from 1970 to the format's reference date, 2001-01-01.
constexpr double kReferenceDate = 978307200.0;

struct PlistFree {
    // Frees the whole tree, so only a root or a node not yet given to a container may be held this
    // way.
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Strings the library allocates for the caller.
struct MallocFree {
    void operator()(void* p) const { std::free(p); }
};
using CString = std::unique_ptr<char, MallocFree>;

Error readError(const std::string& detail)
{
    return Error::make(Error::kCocoaDomain, PropertyList::kReadCorruptError,
                       "The data couldn't be read because it isn't in the correct format.", detail);
}

// The library parses recursively and copies an object once per reference, so
// shapes that would exhaust the stack or memory are refused before it sees
// them. Binary lists: every container's references are walked once, with
// memoised heights and expanded sizes, which also finds reference cycles.
std::string binaryProblem(std::string_view b)
{
    // Returns an empty text when the list is acceptable, otherwise the reason for refusing it. The
    // smallest list accepted has one byte between header and trailer.
    constexpr std::size_t kHeader = 8, kTrailer = 32;
    if (b.size() < kHeader + kTrailer + 1)
        return "truncated binary property list";
    // Reads a big-endian integer of up to 8 bytes: 01 02 gives 258. It checks no bounds, so each
    // caller must have shown that pos + width lies inside the data.
    auto number = [&](std::uint64_t pos, std::size_t width) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < width; ++i)
            v = v << 8 | static_cast<std::uint8_t>(b[pos + i]);
        return v;
    };
    const std::size_t trailer = b.size() - kTrailer;
    const std::size_t offsetWidth = static_cast<std::uint8_t>(b[trailer + 6]);
    const std::size_t refWidth = static_cast<std::uint8_t>(b[trailer + 7]);
    const std::uint64_t count = number(trailer + 8, 8), top = number(trailer + 16, 8), table = number(trailer + 24, 8);
    // The later lookups rest on these limits: with them, any object number below count has its
    // whole offset entry before the trailer. Dividing instead of multiplying keeps a huge count
    // from overflowing; a table at 100, a trailer at 120 and 2-byte offsets allow at most 10
    // objects.
    if (offsetWidth < 1 || offsetWidth > 8 || refWidth < 1 || refWidth > 8 || count == 0 || top >= count
        || table < kHeader || table > trailer || count > (trailer - table) / offsetWidth)
        return "invalid binary property list trailer";

    // The count in an object's marker (or the integer after it) and where
    // its contents start; false when malformed.
    auto countOf = [&](std::uint64_t at, std::uint64_t& n, std::uint64_t& pos) {
        // Counts up to 14 sit in the marker's low four bits; 15 means that an integer object
        // follows. For 5F 10 14 the marker 10 gives a width of 1, so n becomes 20 and pos ends
        // three bytes after the start.
        n = static_cast<std::uint8_t>(b[at]) & 0xF;
        pos = at + 1;
        if (n != 0xF)
            return true;
        if (pos >= table)
            return false;
        auto intMarker = static_cast<std::uint8_t>(b[pos]);
        std::size_t width = std::size_t(1) << (intMarker & 0xF);
        // The low bits are the power of two of the width, so more than 3 would mean over 8 bytes,
        // too wide for number().
        if (intMarker >> 4 != 1 || (intMarker & 0xF) > 3 || pos + 1 + width > table)
            return false;
        n = number(pos + 1, width);
        pos += 1 + width;
        return true;
    };
    struct Container {
        std::uint64_t refs { 0 }, entries { 0 }, keys { 0 };
    };
    // 1 for a container, 0 for any other object, -1 when malformed.
    auto container = [&](std::uint64_t object, Container& c) {
        std::uint64_t at = number(table + object * offsetWidth, offsetWidth);
        // Objects lie between the header and the offset table; an offset elsewhere would have
        // other bytes read as a marker.
        if (at < kHeader || at >= table)
            return -1;
        unsigned type = static_cast<std::uint8_t>(b[at]) >> 4;
        if (type < 0xA || type > 0xD)
            return 0;
        std::uint64_t n, pos;
        // Bounding n by the table's position first keeps the doubling below from overflowing.
        if (!countOf(at, n, pos) || n > table)
            return -1;
        // A dictionary stores all its key references, then all its values: 3 pairs make 6 entries,
        // of which the first 3 are keys.
        std::uint64_t entries = type == 0xD ? 2 * n : n;
        if (entries > (table - pos) / refWidth)
            return -1;
        c = { pos, entries, type == 0xD ? n : 0 };
        return 1;
    };
    // The library reads a dictionary key as a C string and asserts when it
    // holds a NUL, which a string object may.
    auto holdsNul = [&](std::uint64_t object) {
        // The offset is not checked again here: call this only for an object that visit() has
        // accepted.
        std::uint64_t at = number(table + object * offsetWidth, offsetWidth);
        unsigned type = static_cast<std::uint8_t>(b[at]) >> 4;
        std::uint64_t n, pos;
        const std::size_t unit = type == 0x6 ? 2 : 1;  // ASCII or UTF-16 units
        if ((type != 0x5 && type != 0x6) || !countOf(at, n, pos) || n > (table - pos) / unit)
            return false;  // not a string, or one the library refuses itself
        for (std::uint64_t i = 0; i < n; ++i)
            if (number(pos + i * unit, unit) == 0)
                return true;
        return false;
    };

    // Open marks a container on the current path, Done one whose height and expanded size are
    // final. Objects that are not containers go straight to Done and keep height 0 and size 1.
    enum : std::uint8_t { New, Open, Done };
    std::vector<std::uint8_t> state(count, New);
    std::vector<std::uint32_t> height(count, 0);
    std::vector<std::uint64_t> expanded(count, 1);
    // Sharing makes size grow by doubling: an array holding one scalar twice counts 3, an array
    // holding that array twice 7, then 15. A few hundred bytes have a budget of about 66000, so
    // the sixteenth such level, 131071, is refused.
    const std::uint64_t budget = 4 * std::uint64_t(b.size()) + 65536;
    struct Frame {
        std::uint64_t object;
        Container c;
        std::uint64_t next;
    };
    std::vector<Frame> stack;
    auto visit = [&](std::uint64_t object) -> std::string {
        // References come from the data, so this test has to precede every use of object as an
        // index.
        if (object >= count)
            return "invalid object reference";
        if (state[object] == Open)
            return "reference cycle";
        // A finished container is not walked again, which keeps the work in proportion to the
        // number of references. Only its depth at this new place matters: height 3 below 5 open
        // containers reaches 8.
        if (state[object] == Done)
            return stack.size() + height[object] > PropertyList::kMaxDepth ? "nested too deeply" : "";
        Container c;
        int kind = container(object, c);
        if (kind < 0)
            return "malformed object";
        state[object] = kind == 0 ? Done : Open;
        if (kind == 1) {
            // The stack holds exactly the open containers, so its size is the current depth.
            if (stack.size() >= PropertyList::kMaxDepth)
                return "nested too deeply";
            stack.push_back({ object, c, 0 });
        }
        return {};
    };
    auto child = [&](const Frame& f, std::uint64_t i) { return number(f.c.refs + i * refWidth, refWidth); };

    if (auto problem = visit(top); !problem.empty())
        return problem;
    while (!stack.empty()) {
        // visit() may push and so move the stack's storage. That is why isKey and next are copied
        // out first and f is not touched after the call.
        Frame& f = stack.back();
        if (f.next < f.c.entries) {
            const bool isKey = f.next < f.c.keys;
            std::uint64_t next = child(f, f.next++);
            if (auto problem = visit(next); !problem.empty())
                return problem;
            // Must come after visit(), which has validated the key's offset.
            if (isKey && holdsNul(next))
                return "a dictionary key holds a NUL";
            continue;
        }
        // Every child is Done by now, since a nested container is popped before its parent goes
        // on, so the sizes and heights read here are final.
        std::uint64_t total = 1;
        std::uint32_t tallest = 0;
        for (std::uint64_t i = 0; i < f.c.entries; ++i) {
            std::uint64_t c = child(f, i);
            total += expanded[c];
            tallest = std::max(tallest, height[c]);
            // Tested after each addition: no finished size exceeds the budget, so the sum cannot
            // wrap around.
            if (total > budget)
                return "shared containers expand beyond the size limit";
        }
        expanded[f.object] = total;
        height[f.object] = tallest + 1;
        state[f.object] = Done;
        stack.pop_back();
    }
    return {};
}

// XML lists: expat checks well-formedness (refusing entity declarations) and
// the nesting depth without recursion.
class DepthCheck final : public XMLParser::Delegate {
public:
    void didStartElement(XMLParser& parser, const std::string&, const std::string&, const std::string&,
                         const XMLParser::Attributes&) override
    {
        // The <plist> element adds one level.
        if (++m_depth > PropertyList::kMaxDepth + 1) {
            // Set before aborting, because the parse then fails like a malformed one and
            // xmlProblem() needs to tell the two apart.
            tooDeep = true;
            parser.abortParsing();
        }
    }
    void didEndElement(XMLParser&, const std::string&, const std::string&, const std::string&) override { --m_depth; }

    bool tooDeep { false };

private:
    std::size_t m_depth { 0 };
};

std::string xmlProblem(std::string_view bytes)
{
    // This parse builds nothing; its only results are whether the text is well-formed and how deep
    // it goes.
    auto parser = XMLParser::withData(std::string(bytes));
    auto check = std::make_shared<DepthCheck>();
    parser->setDelegate(check);
    if (parser->parse())
        return {};
    return check->tooDeep ? "nested too deeply" : parser->parserError().localizedDescription();
}

// Recurses once per level, which is acceptable only because the depth was checked before the tree
// was built. The nodes are borrowed: the caller's root keeps owning them.
Value toValue(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT:
    case PLIST_UID: {
        // The library keeps every integer in 64 unsigned bits; the format's
        // integers are signed.
        std::uint64_t v = 0;
        plist_get_node_type(node) == PLIST_UID ? plist_get_uid_val(node, &v) : plist_get_uint_val(node, &v);
        // All 64 bits set come back as -1. A UID becomes an ordinary integer and is no longer
        // distinguishable from one.
        return Value(static_cast<std::int64_t>(v));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_STRING: {
        // By pointer and length: the copying call asserts on a string that
        // holds a NUL, which outside data may. The text ends at the NUL, as
        // a C string would.
        std::uint64_t length = 0;
        // Points into the node, so unlike the data bytes below it is not freed here.
        const char* raw = plist_get_string_ptr(node, &length);
        std::string_view text = raw ? std::string_view(raw, length) : std::string_view();
        // Without a NUL, find() gives npos and the whole text is kept.
        return Value(sanitizedUtf8(text.substr(0, text.find('\0'))));
    }
    case PLIST_DATE: {
        std::int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // The format counts from 2001, so a stored 0 gives 978307200 and 500000 microseconds add
        // 0.5.
        return Value(kReferenceDate + sec + usec / 1e6);
    }
    case PLIST_DATA: {
        char* raw = nullptr;
        std::uint64_t length = 0;
        plist_get_data_val(node, &raw, &length);
        // This copy belongs to the caller; the holder frees it once the bytes are in the Data.
        CString bytes(raw);
        auto* begin = reinterpret_cast<const std::uint8_t*>(bytes.get());
        return makeData(bytes ? Data(begin, begin + length) : Data());
    }
    case PLIST_ARRAY: {
        // By iterator: a parsed array finds its n-th item by walking to it,
        // which made reading a long one quadratic.
        Value array = Value::array();
        plist_array_iter it = nullptr;
        plist_array_new_iter(node, &it);
        for (;;) {
            plist_t item = nullptr;
            plist_array_next_item(node, it, &item);
            if (!item)
                break;
            array.push_back(toValue(item));
        }
        std::free(it);
        return array;
    }
    case PLIST_DICT: {
        Value dict = Value::object();
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* rawKey = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &rawKey, &item);
            // Owned before the end test, so that the key is freed on every way out of the loop
            // body.
            CString key(rawKey);
            if (!item)
                break;
            // Should two keys be equal after sanitizing, the later item replaces the earlier one.
            dict[sanitizedUtf8(key ? key.get() : "")] = toValue(item);
        }
        std::free(it);
        return dict;
    }
    default:
        return Value();
    }
}

plist_t dateNode(const Value& date, std::string& problem)
{
    auto seconds = PropertyList::secondsOfDate(date);
    // A value of the wrong size fails in the first step, one that is not finite or out of range in
    // the second; both are reported alike.
    auto parts = seconds ? PropertyList::dateParts(*seconds) : std::nullopt;
    if (!parts) {
        problem = "a date is malformed or out of the format's range";
        return nullptr;
    }
    return plist_new_date(parts->seconds, parts->microseconds);
}

// nullptr with `problem` set when the value cannot be written.
plist_t fromValue(const Value& value, std::size_t depth, std::string& problem)
{
    auto fail = [&](const char* why) -> plist_t {
        problem = why;
        return nullptr;
    };
    switch (value.type()) {
    case Value::value_t::object:
    case Value::value_t::array: {
        // depth is the number of containers above this one and starts at 0, so at most kMaxDepth
        // containers nest.
        if (depth >= PropertyList::kMaxDepth)
            return fail("nested too deeply");
        const bool isDict = value.is_object();
        // Held by the smart pointer until complete, so that a failure further down frees the
        // container with the children already added to it.
        PlistPtr container(isDict ? plist_new_dict() : plist_new_array());
        for (const auto& item : value.items()) {
            // The key is passed on as a C string, which would silently end at the NUL.
            if (isDict && item.key().find('\0') != std::string::npos)
                return fail("a key holds a NUL character");
            // On failure the nested call has already set problem. On success the container takes
            // over the child.
            plist_t child = fromValue(item.value(), depth + 1, problem);
            if (!child)
                return nullptr;
            if (isDict)
                plist_dict_set_item(container.get(), item.key().c_str(), child);
            else
                plist_array_append_item(container.get(), child);
        }
        return container.release();
    }
    case Value::value_t::string: {
        const auto& text = value.get_ref<const std::string&>();
        if (text.find('\0') != std::string::npos)
            return fail("a string holds a NUL character");
        return plist_new_string(text.c_str());
    }
    case Value::value_t::boolean:
        return plist_new_bool(value.get<bool>());
    case Value::value_t::number_integer:
        return plist_new_uint(static_cast<std::uint64_t>(value.get<std::int64_t>()));
    case Value::value_t::number_unsigned:
        return plist_new_uint(value.get<std::uint64_t>());
    case Value::value_t::number_float:
        return plist_new_real(value.get<double>());
    case Value::value_t::binary: {
        const auto& bytes = value.get_binary();
        // Only the date subtype is special; binary values with any other subtype, or none, are
        // written as plain data.
        if (bytes.has_subtype() && bytes.subtype() == PropertyList::kDateSubtype)
            return dateNode(value, problem);
        return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    default:
        return fail("null is not a property list value");
    }
}

}  // namespace

std::optional<Value> PropertyList::propertyListWithData(std::string_view bytes, Format* format, ErrorOut error)
{
    // The library takes a 32-bit length; a larger size would be cut down by the cast below and
    // only part of the data parsed.
    if (bytes.size() > UINT32_MAX) {
        setError(error, readError("too large"));
        return std::nullopt;
    }
    // Anything without this magic is treated as XML, so arbitrary bytes end with the XML parser's
    // message.
    const bool binary = bytes.substr(0, 6) == "bplist";
    // Has to run before the library's parser, which relies on these limits for its recursion and
    // copying.
    if (auto problem = binary ? binaryProblem(bytes) : xmlProblem(bytes); !problem.empty()) {
        setError(error, readError(problem));
        return std::nullopt;
    }
    plist_t root = nullptr;
    auto length = static_cast<std::uint32_t>(bytes.size());
    binary ? plist_from_bin(bytes.data(), length, &root) : plist_from_xml(bytes.data(), length, &root);
    PlistPtr owned(root);
    if (!root) {
        setError(error, readError(binary ? "malformed binary property list" : "malformed XML property list"));
        return std::nullopt;
    }
    // Filled in only on success; after an error the caller's variable is unchanged.
    if (format)
        *format = binary ? Format::Binary : Format::XML;
    return toValue(root);
}

std::optional<std::string> PropertyList::dataWithPropertyList(const Value& value, Format format, ErrorOut error)
{
    if (format == Format::Binary) {
        BinaryPropertyListWriter writer;
        // finish() is given the error to fill in, so a failure just returns.
        auto bytes = writer.finish(writer.value(value), error);
        if (!bytes)
            return std::nullopt;
        return std::string(bytes->begin(), bytes->end());
    }
    std::string problem;
    PlistPtr root(fromValue(value, 0, problem));
    if (!root) {
        setError(error, writeError(problem));
        return std::nullopt;
    }
    char* raw = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root.get(), &raw, &length);
    // Copied by length before the library's buffer is released; a null buffer gives an empty text
    // and so the error below.
    std::string bytes(raw ? raw : "", raw ? length : 0);
    plist_to_xml_free(raw);
    if (bytes.empty()) {
        setError(error, writeError("the library produced no output"));
        return std::nullopt;
    }
    return bytes;
}

Error PropertyList::writeError(const std::string& detail)
{
    return Error::make(Error::kCocoaDomain, kWriteInvalidError,
        "The data couldn't be written because it isn't in the correct format.", detail);
}

std::optional<double> PropertyList::secondsOfDate(const Value& value)
{
    // A date is exactly 8 bytes with the date subtype: the bits of a double, most significant byte
    // first, as date() writes them. Infinity and NaN pass here and are refused by dateParts().
    if (!value.is_binary() || !value.get_binary().has_subtype() || value.get_binary().subtype() != kDateSubtype
        || value.get_binary().size() != sizeof(std::uint64_t))
        return std::nullopt;
    std::uint64_t bits = 0;
    for (std::uint8_t byte : value.get_binary())
        bits = bits << 8 | byte;
    double seconds = 0;
    // Copies the bit pattern instead of converting the number: 3F F0 followed by six zero bytes is
    // 1.0.
    std::memcpy(&seconds, &bits, sizeof seconds);
    return seconds;
}

std::optional<PropertyList::DateParts> PropertyList::dateParts(double secondsSince1970)
{
    double sinceReference = secondsSince1970 - kReferenceDate;
    // Rounding down keeps the microseconds from going negative: a quarter second before the
    // reference date is -0.25, which becomes second -1 and 750000 microseconds.
    double whole = std::floor(sinceReference);
    // Tested before the casts, which are undefined for values that do not fit. INT32_MAX itself is
    // excluded to leave room for the carry below.
    if (!std::isfinite(sinceReference) || whole < INT32_MIN || whole >= INT32_MAX)
        return std::nullopt;
    auto micro = std::lround((sinceReference - whole) * 1e6);
    // A fraction such as 0.9999997 rounds up to a full million, which belongs to the next second.
    if (micro == 1'000'000) {
        whole += 1;
        micro = 0;
    }
    return DateParts { static_cast<std::int32_t>(whole), static_cast<std::int32_t>(micro) };
}

Value PropertyList::date(double secondsSince1970)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &secondsSince1970, sizeof bits);
    Data bytes(sizeof bits);
    // Shifting, not copying memory, fixes the order on every machine: byte 0 takes the top bits, a
    // shift by 56, and byte 7 the lowest.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(bits >> (8 * (bytes.size() - 1 - i)));
    return Value::binary(std::move(bytes), kDateSubtype);
}

}  // namespace ns
