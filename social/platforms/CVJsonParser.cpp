/*
 * Reads JSON text into a CVJsonValue, keeping an error trace when it fails. The public calls set
 * the cursor m_c and the end m_end; scanValue then walks containers on its own stack and hands
 * scalars to the scan methods, which advance the same cursor. A scan method that fails adds its
 * error and returns false, and its callers add theirs, so the trace runs from the innermost cause
 * outwards. Cursor, depth and trace belong to the current call, so one parser cannot run two calls
 * at once.
 */
#include "social/platforms/CVJsonParser.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

namespace {

bool isWhitespace(char c)
{
    // Vertical tab and form feed are accepted as well as the four whitespace characters of the
    // JSON standard.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Bytes that end a plain run inside a string: the quote, the backslash and
// the control bytes (the zero byte is the end of the input).
bool endsRun(unsigned char c) { return c == '"' || c == '\\' || c < 0x20; }

// Objects up to this size find a repeated key as it is read; larger ones
// sort their keys once when they close.
constexpr std::size_t kSmallObject = 16;

using Members = CVJsonValue::object_t::Container;

// A later equal key replaces the earlier value, in the earlier place.
void mergeRepeatedKeys(Members& members)
{
    // Sorts indexes rather than members, so the members keep their reading order. The sort must be
    // stable: equal keys then stay in reading order, which is what lets the last value win.
    std::vector<std::size_t> order(members.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return members[a].first < members[b].first; });
    std::vector<bool> dropped(members.size(), false);
    bool any = false;
    for (std::size_t i = 1; i < order.size(); ++i) {
        if (members[order[i]].first != members[order[i - 1]].first)
            continue;
        // order[i] is later than order[i - 1]; move its value to the first.
        std::size_t first = i - 1;
        // Steps back over members already dropped to the first of the run. With key "a" at 0, 2
        // and 5, the value of 2 moves to 0, then that of 5 moves to 0 as well, and 2 and 5 are
        // dropped.
        while (dropped[order[first]])
            --first;
        members[order[first]].second = std::move(members[order[i]].second);
        dropped[order[i]] = true;
        any = true;
    }
    if (!any)
        return;
    // Member keys are const in the ordered map, so members cannot be assigned over each other; the
    // survivors go into a new container, keys copied and values moved.
    Members kept;
    kept.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (!dropped[i])
            kept.emplace_back(members[i].first, std::move(members[i].second));
    }
    members.swap(kept);
}

}  // namespace

// One open array or object.
struct CVJsonParser::Frame {
    // Points into the parent's storage (or at the result). It stays valid because a parent gains
    // no element while one of its values is still open.
    CVJsonValue* container;
    std::string key;  // the member being read
};

std::optional<CVJsonValue> CVJsonParser::objectWithString(std::optional<std::string_view> text)
{
    // fragmentWithString clears the trace and does all the reading; this method only turns away a
    // top-level scalar. "[1]" passes, while "1" parses but ends with kFragment.
    std::optional<CVJsonValue> value = fragmentWithString(text);
    if (!value)
        return std::nullopt;
    if (value->is_object() || value->is_array())
        return value;
    addErrorWithCode(kFragment, "Valid fragment, but not JSON");
    return std::nullopt;
}

std::optional<CVJsonValue> CVJsonParser::fragmentWithString(std::optional<std::string_view> text)
{
    clearErrorTrace();
    if (!text) {
        addErrorWithCode(kNilInput, "Input was 'nil'");
        return std::nullopt;
    }
    // A failed call returns with containers still counted, so the depth must be reset before the
    // parser is used again.
    m_depth = 0;
    m_c = text->data();
    // The input ends at its first zero byte, if it has one: "[1]" followed by a zero byte and
    // other text reads as [1].
    const void* zero = std::memchr(m_c, '\0', text->size());
    m_end = zero ? static_cast<const char*>(zero) : m_c + text->size();
    CVJsonValue value;
    if (!scanValue(value))
        return std::nullopt;
    skipWhitespace();
    // A value must be the whole text apart from whitespace, so "1 2" fails here although 1 was
    // read.
    if (!atEnd()) {
        addErrorWithCode(kTrailingGarbage, "Garbage after JSON");
        return std::nullopt;
    }
    return value;
}

void CVJsonParser::skipWhitespace()
{
    while (m_c != m_end && isWhitespace(*m_c))
        ++m_c;
}

// Reads one value, containers on an explicit stack. Errors stack as a
// recursive reader's would: the failing step adds its error, then every
// enclosing container adds the one that says which of its values failed.
bool CVJsonParser::scanValue(CVJsonValue& out)
{
    // Nesting costs heap memory here, not call stack. `target` is the slot the next value is
    // written to, and changes with each element or member begun.
    std::vector<Frame> stack;
    CVJsonValue* target = &out;

    auto containerName = [](const Frame& frame) { return frame.container->is_array() ? "array" : "object"; };
    // A failure inside the value the innermost container was reading.
    auto failInValue = [&]() {
        // Runs from the innermost container outwards. For {"a":[tru]} the trace is "Expected
        // 'true'", then "Expected value while parsing array", then "Object value expected for key:
        // a".
        for (auto frame = stack.rbegin(); frame != stack.rend(); ++frame) {
            if (frame->container->is_array())
                addErrorWithCode(kParse, "Expected value while parsing array");
            else
                addErrorWithCode(kParse, ns::format("Object value expected for key: %@", frame->key));
        }
        return false;
    };
    // A failure of the innermost container's own syntax.
    auto failInContainer = [&](long code, std::string description) {
        addErrorWithCode(code, std::move(description));
        // The container has just reported its own error, so it is taken off before failInValue,
        // which then reports only the containers around it. References to the popped frame are
        // dead from here on, so callers return at once.
        stack.pop_back();
        return failInValue();
    };
    // Reads the next member's key and colon; on success `target` is its slot.
    auto beginMember = [&](Frame& frame) {
        if (peek() != '"')
            return failInContainer(kParse, "Object key string expected");
        ++m_c;
        std::string key;
        if (!scanRestOfString(key))
            return failInContainer(kParse, "Object key string expected");
        skipWhitespace();
        if (peek() != ':')
            return failInContainer(kParse, "Expected ':' separating key and value");
        ++m_c;
        Members& members = static_cast<Members&>(frame.container->get_ref<CVJsonValue::object_t&>());
        std::size_t slot = members.size();
        // Must use the same bound as the merge at the closing brace. Up to 16 members are searched
        // before each new key; once an object has 17, further keys are appended unchecked and
        // repeats are removed when it closes.
        if (members.size() <= kSmallObject) {
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (members[i].first == key) {
                    slot = i;
                    break;
                }
            }
        }
        if (slot < members.size()) {
            // A repeated key reuses its place, and the old value is cleared before the new one is
            // read.
            target = &members[slot].second;
            *target = nullptr;
        } else {
            members.emplace_back(key, nullptr);
            target = &members.back().second;
        }
        // Moved only now, because the new member above needed its own copy; failInValue names this
        // key in its error.
        frame.key = std::move(key);
        return true;
    };

    for (;;) {
        // Read the value at `target`.
        skipWhitespace();
        const char c = peek();
        if (c == '[' || c == '{') {
            ++m_c;
            // With a limit of 0 nothing is counted, here or at the closing brackets. With 512, the
            // 513th open container makes the depth 513 and fails. It is not yet on the stack, so
            // the trace goes on with the container around it.
            if (maxDepth() != 0 && ++m_depth > maxDepth()) {
                addErrorWithCode(kDepth, "Nested too deep");
                return failInValue();
            }
            if (c == '[') {
                *target = CVJsonValue::array();
                target->get_ref<CVJsonValue::array_t&>().reserve(8);
            } else {
                *target = CVJsonValue::object();
                target->get_ref<CVJsonValue::object_t&>().reserve(7);
            }
            stack.push_back(Frame { target, {} });
            skipWhitespace();
            // Taken after the push, which may move the frames to new storage.
            Frame& frame = stack.back();
            const char close = frame.container->is_array() ? ']' : '}';
            // An empty container is complete at once, so control falls through to the closing loop
            // below, like a scalar.
            if (peek() == close) {
                ++m_c;
                if (maxDepth() != 0)
                    --m_depth;
                stack.pop_back();
            } else if (atEnd()) {
                return failInContainer(kEndOfInput, ns::format("End of input while parsing %@", containerName(frame)));
            } else if (frame.container->is_array()) {
                // A null placeholder gives the element a slot to be read into; the array grows
                // again only after that element is complete.
                frame.container->push_back(nullptr);
                target = &frame.container->back();
                continue;
            } else {
                if (!beginMember(frame))
                    return false;
                continue;
            }
        } else if (!scanScalar(*target)) {
            return failInValue();
        }

        // A value is complete: close the containers it completes.
        for (;;) {
            // No container is left open, so the value just completed is the result itself.
            if (stack.empty())
                return true;
            Frame& frame = stack.back();
            const bool isArray = frame.container->is_array();
            const char close = isArray ? ']' : '}';
            skipWhitespace();
            if (peek() == ',') {
                ++m_c;
                skipWhitespace();
                // Checked right after the comma so that "[1,]" gets its own error code rather than
                // a failure to read a value.
                if (peek() == close)
                    return failInContainer(kTrailingComma, ns::format("Trailing comma disallowed in %@", containerName(frame)));
                if (atEnd())
                    return failInContainer(kEndOfInput, ns::format("End of input while parsing %@", containerName(frame)));
                if (isArray) {
                    frame.container->push_back(nullptr);
                    target = &frame.container->back();
                } else if (!beginMember(frame)) {
                    return false;
                }
                break;  // read the next value
            }
            if (peek() == close) {
                ++m_c;
                if (maxDepth() != 0)
                    --m_depth;
                // Has to happen before the pop, while the frame still gives access to the members.
                if (!isArray && frame.container->size() > kSmallObject)
                    mergeRepeatedKeys(static_cast<Members&>(frame.container->get_ref<CVJsonValue::object_t&>()));
                stack.pop_back();
                // Goes round again with the parent on top: in "[[1]]" the first bracket closes the
                // inner array and the second the outer one.
                continue;  // the container is a complete value of its parent
            }
            if (atEnd())
                return failInContainer(kEndOfInput, ns::format("End of input while parsing %@", containerName(frame)));
            return failInContainer(kParse, isArray ? "Expected ',' or ']' after array element"
                                                   : "Expected ',' or '}' after object member");
        }
    }
}

bool CVJsonParser::scanScalar(CVJsonValue& out)
{
    switch (peek()) {
    case '"': {
        ++m_c;
        std::string text;
        if (!scanRestOfString(text))
            return false;
        out = std::move(text);
        return true;
    }
    case 't':
        ++m_c;
        // Set before the rest of the word is checked; on a mismatch the whole call fails and the
        // value is thrown away.
        out = true;
        return scanRestOfLiteral("rue", "Expected 'true'");
    case 'f':
        ++m_c;
        out = false;
        return scanRestOfLiteral("alse", "Expected 'false'");
    case 'n':
        ++m_c;
        out = nullptr;
        return scanRestOfLiteral("ull", "Expected 'null'");
    case '+':
        addErrorWithCode(kBadNumber, "Leading + disallowed in number");
        return false;
    default:
        break;
    }
    if (peek() == '-' || isDigit(peek()))
        return scanNumber(out);
    if (atEnd())
        addErrorWithCode(kEndOfInput, "Unexpected end of string");
    else
        addErrorWithCode(kParse, "Unrecognised leading character");
    return false;
}

bool CVJsonParser::scanRestOfLiteral(std::string_view rest, const char* error)
{
    // The length test comes first so that the comparison stays inside the input. What follows the
    // word is left to the caller: "truex" reads true and then fails as garbage.
    if (std::size_t(m_end - m_c) >= rest.size() && std::memcmp(m_c, rest.data(), rest.size()) == 0) {
        m_c += rest.size();
        return true;
    }
    addErrorWithCode(kParse, error);
    return false;
}

// Starts just after the opening quote and, on success, stops just after the closing one. Keys and
// string values both come through here.
bool CVJsonParser::scanRestOfString(std::string& out)
{
    out.reserve(16);
    for (;;) {
        const char* run = m_c;
        // Plain text is taken as one run, so it is checked and copied in a block rather than byte
        // by byte.
        while (m_c != m_end && !endsRun(static_cast<unsigned char>(*m_c)))
            ++m_c;
        if (m_c != run) {
            // A run holds no ASCII stop byte, so a sequence cannot be split
            // between runs: checking each run checks the whole text.
            const std::string_view bytes(run, std::size_t(m_c - run));
            if (!ns::isValidUtf8(bytes)) {
                addErrorWithCode(kUnicode, "Broken unicode character");
                return false;
            }
            out.append(bytes);
        }
        // The end of the input counts as a zero byte, hence this code for a string with no closing
        // quote. Input that stops right after a complete escape is caught at the foot of the loop
        // as kEndOfInput.
        if (m_c == m_end) {
            addErrorWithCode(kControlCharacter, "Unescaped control character '0x0'");
            return false;
        }
        const unsigned char c = static_cast<unsigned char>(*m_c);
        if (c == '"') {
            ++m_c;
            return true;
        }
        if (c < 0x20) {
            addErrorWithCode(kControlCharacter, ns::format("Unescaped control character '0x%x'", unsigned(c)));
            return false;
        }
        // A backslash.
        ++m_c;
        const char escaped = peek();
        switch (escaped) {
        case '"': case '\\': case '/': out += escaped; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            ++m_c;
            char32_t character = 0;
            if (!scanUnicodeChar(character)) {
                addErrorWithCode(kUnicode, "Broken unicode character");
                return false;
            }
            ns::appendUtf8(out, character);
            --m_c;  // scanUnicodeChar stands after the escape
            break;
        }
        default:
            addErrorWithCode(kEscape, ns::format("Illegal escape sequence '0x%x'", unsigned(static_cast<unsigned char>(escaped))));
            return false;
        }
        ++m_c;
        if (m_c == m_end) {
            addErrorWithCode(kEndOfInput, "Unexpected EOF while parsing string");
            return false;
        }
    }
}

bool CVJsonParser::scanHexQuad(char32_t& out)
{
    // Each digit shifts the earlier ones up by 16: 00e9 gives 0, 0, 14 and then 14 * 16 + 9 = 233.
    // Both letter cases are accepted.
    out = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = peek();
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else {
            addErrorWithCode(kUnicode, "Missing hex digit in quad");
            return false;
        }
        out = out * 16 + char32_t(digit);
        ++m_c;
    }
    return true;
}

bool CVJsonParser::scanUnicodeChar(char32_t& out)
{
    char32_t high = 0;
    if (!scanHexQuad(high)) {
        addErrorWithCode(kUnicode, "Missing hex quad");
        return false;
    }
    // A low surrogate cannot come first, and a surrogate on its own has no valid UTF-8 form.
    if (high >= 0xDC00 && high <= 0xDFFF) {
        addErrorWithCode(kUnicode, "Invalid high character in surrogate pair");
        return false;
    }
    if (high >= 0xD800 && high <= 0xDBFF) {
        char32_t low = 0;
        // The increments are part of the condition: each character is stepped over only after it
        // matched, and scanHexQuad starts right behind the "u".
        if (!(peek() == '\\' && ++m_c && peek() == 'u' && ++m_c && scanHexQuad(low))) {
            addErrorWithCode(kUnicode, "Missing low character in surrogate pair");
            return false;
        }
        if (low < 0xDC00 || low > 0xDFFF) {
            addErrorWithCode(kUnicode, "Invalid low surrogate char");
            return false;
        }
        // Each half carries 10 bits. D83D and DE00 give 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
        high = 0x10000 + (high - 0xD800) * 0x400 + (low - 0xDC00);
    }
    out = high;
    return true;
}

bool CVJsonParser::scanNumber(CVJsonValue& out)
{
    // The grammar is checked first, moving the cursor over the number; the text from here to the
    // cursor is then converted as a whole.
    const char* start = m_c;
    bool integral = true;
    if (peek() == '-') {
        ++m_c;
        if (!isDigit(peek())) {
            addErrorWithCode(kBadNumber, "No digits after initial minus");
            return false;
        }
    }
    // A zero must be the entire whole part: "0" and "0.5" pass, "01" does not.
    if (peek() == '0') {
        ++m_c;
        if (isDigit(peek())) {
            addErrorWithCode(kBadNumber, "Leading 0 disallowed in number");
            return false;
        }
    } else {
        while (isDigit(peek()))
            ++m_c;
    }
    if (peek() == '.') {
        // The spelling decides the type, not the value: "1.0" and "1e2" become doubles even though
        // they are whole.
        integral = false;
        ++m_c;
        if (!isDigit(peek())) {
            addErrorWithCode(kBadNumber, "No digits after decimal point");
            return false;
        }
        while (isDigit(peek()))
            ++m_c;
    }
    if (peek() == 'e' || peek() == 'E') {
        integral = false;
        ++m_c;
        if (peek() == '+' || peek() == '-')
            ++m_c;
        if (!isDigit(peek())) {
            addErrorWithCode(kBadNumber, "No digits after exponent");
            return false;
        }
        while (isDigit(peek()))
            ++m_c;
    }
    // Whole numbers that fit 64 bits are kept exactly; others are read as
    // the nearest double, and one that has none (out of range) fails.
    if (integral) {
        if (*start == '-') {
            std::int64_t value = 0;
            auto [end, ec] = std::from_chars(start, m_c, value);
            if (ec == std::errc() && end == m_c) {
                out = value;
                return true;
            }
        } else {
            std::uint64_t value = 0;
            auto [end, ec] = std::from_chars(start, m_c, value);
            if (ec == std::errc() && end == m_c) {
                // Stored as signed whenever it fits, so ordinary positive and negative numbers
                // share one type. 9223372036854775808 is kept as unsigned, and
                // 18446744073709551616 no longer fits and goes on to the double below.
                if (value <= std::uint64_t(INT64_MAX))
                    out = std::int64_t(value);
                else
                    out = value;
                return true;
            }
        }
    }
    double value = 0;
    auto [end, ec] = std::from_chars(start, m_c, value);
    // from_chars gives the same error for too large and too small and leaves the value untouched;
    // strtod tells them apart. 1e400 becomes infinite and is refused below, 1e-400 becomes 0 and
    // is accepted. The copy supplies the terminating zero strtod needs.
    if (ec == std::errc::result_out_of_range)
        value = std::strtod(std::string(start, m_c).c_str(), nullptr);  // infinite when too large, 0 when too small
    if ((ec != std::errc() && ec != std::errc::result_out_of_range) || end != m_c || !std::isfinite(value)) {
        addErrorWithCode(kBadNumber, "Failed creating decimal instance");
        return false;
    }
    out = value;
    return true;
}
