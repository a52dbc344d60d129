/*
 * Converts between JSON text and Value trees through nlohmann::json, with its own depth limit and
 * error wording. Reading settles empty input and NUL bytes first, then parses through a SAX
 * builder that counts nesting and keeps the failure's position and message for the error. The test
 * for an object or array at the top comes last, so a syntax error is reported ahead of it. Writing
 * walks the tree for what JSON cannot carry, then dumps it.
 */
#include "platform/foundation/JsonSerialization.h"

#include <cmath>

namespace ns {

namespace {

using DomBuilder = nlohmann::detail::json_sax_dom_parser<Value>;

// Builds the value like the library's own parser, but stops at kMaxDepth and
// remembers where and why parsing failed.
class LimitedBuilder : public DomBuilder {
public:
    // With false the base class records an error and returns false instead of throwing, so
    // parseAll() has to ask is_errored().
    explicit LimitedBuilder(Value& root) : DomBuilder(root, false) {}

    // These hide the base class's methods, which are not virtual; sax_parse() reaches them because
    // it takes the handler's own type as a template parameter.
    bool start_object(std::size_t n) { return enter() && DomBuilder::start_object(n); }
    bool end_object() { --m_depth; return DomBuilder::end_object(); }
    bool start_array(std::size_t n) { return enter() && DomBuilder::start_array(n); }
    bool end_array() { --m_depth; return DomBuilder::end_array(); }

    template <class Exception>
    bool parse_error(std::size_t position, const std::string& lastToken, const Exception& ex)
    {
        // The library counts the characters read, the bad one included, while the error gives an
        // index from 0: "[1,]" fails at count 4, index 3.
        m_position = position > 0 ? position - 1 : 0;
        m_message = ex.what();
        return DomBuilder::parse_error(position, lastToken, ex);
    }

    bool tooDeep() const { return m_tooDeep; }
    std::size_t position() const { return m_position; }
    const std::string& message() const { return m_message; }

private:
    bool enter()
    {
        // The 512th nested container is accepted and the 513th is not. Returning false ends the
        // parse without a parse_error() call, so m_tooDeep has to tell the cause.
        if (++m_depth <= JsonSerialization::kMaxDepth)
            return true;
        m_tooDeep = true;
        return false;
    }

    std::size_t m_depth { 0 };
    bool m_tooDeep { false };
    std::size_t m_position { 0 };
    std::string m_message;
};

// The position is left out where the parser cannot tell it.
Error readError(const std::string& reason, std::optional<std::size_t> position)
{
    std::string text = reason + (position ? " around character " + std::to_string(*position) : "") + ".";
    Error e = Error::make(Error::kCocoaDomain, JsonSerialization::kReadCorruptError, text,
                          "The data couldn't be read because it isn't in the correct format.");
    e.userInfo()["NSDebugDescription"] = text;
    if (position)
        e.userInfo()["NSJSONSerializationErrorIndex"] = *position;
    return e;
}

// The platform's wording for the library's parse errors.
std::string reasonFor(const std::string& message)
{
    // The order matters: a bad byte in a string after a complete value gives a message with both
    // this text and "; expected end of input", and the encoding is reported.
    if (message.find("ill-formed UTF-8") != std::string::npos)
        return "Unable to convert data to string";
    if (message.find("; expected end of input") != std::string::npos)
        return "Garbage at end";
    if (message.find("unexpected end of input") != std::string::npos)
        return "Unexpected end of data";
    return "Invalid value";
}

Error writeError(const std::string& reason)
{
    return Error::make(Error::kCocoaDomain, JsonSerialization::kWriteInvalidError, reason);
}

// The first reason the value cannot be written as JSON, or "".
std::string unwritable(const Value& value, std::size_t depth)
{
    switch (value.type()) {
    case Value::value_t::object:
    case Value::value_t::array:
        // The root has depth 0, so a container at depth 512 is the 513th level, the same limit the
        // reader keeps.
        if (depth >= JsonSerialization::kMaxDepth)
            return "Too many nested arrays or dictionaries in JSON write.";
        for (const auto& item : value) {
            if (auto reason = unwritable(item, depth + 1); !reason.empty())
                return reason;
        }
        return {};
    case Value::value_t::binary:
        return "Invalid type in JSON write (data).";
    case Value::value_t::discarded:
        return "Invalid type in JSON write (discarded value).";
    case Value::value_t::number_float:
        // dump() would write null for a non-finite number without any error.
        if (std::isnan(value.get<double>()))
            return "Invalid number value (NaN) in JSON write.";
        if (std::isinf(value.get<double>()))
            return "Invalid number value (infinite) in JSON write.";
        return {};
    default:
        return {};
    }
}

}  // namespace

namespace {

// The value of the whole text, or the error naming where and why it failed.
std::optional<Value> parseAll(std::string_view bytes, Error& error)
{
    Value root;
    LimitedBuilder builder(root);
    bool parsed = false;
    try {
        parsed = Value::sax_parse(bytes.begin(), bytes.end(), &builder);
    } catch (const std::exception&) {
        parsed = false;
    }
    if (parsed && !builder.is_errored())
        return root;
    if (builder.tooDeep())
        error = readError("Too many nested arrays or dictionaries", std::nullopt);
    else
        error = readError(reasonFor(builder.message()), builder.position());
    return std::nullopt;
}

// The library takes a NUL for the end of its input, while JSON never holds a
// raw one: the text before it decides how the NUL is reported.
Error errorAtNul(std::string_view bytes, std::size_t nul)
{
    Error before;
    // In "[1]" followed by a NUL the text before it is complete, so the NUL at index 3 is garbage
    // at the end.
    if (nul > 0 && parseAll(bytes.substr(0, nul), before))
        return readError("Garbage at end", nul);
    // After "[1," the text merely stops at the NUL, which is then itself the invalid value. An
    // earlier error, as in "[x", is returned as it is.
    if (nul == 0 || before.localizedDescription().starts_with("Unexpected end of data"))
        return readError("Invalid value", nul);
    return before;
}

}  // namespace

std::optional<Value> JsonSerialization::JSONObjectWithData(std::string_view bytes, unsigned options, ErrorOut error)
{
    if (bytes.empty()) {
        setError(error, readError("No value", std::nullopt));
        return std::nullopt;
    }
    if (std::size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
        setError(error, errorAtNul(bytes, nul));
        return std::nullopt;
    }
    Error failure;
    std::optional<Value> root = parseAll(bytes, failure);
    if (!root) {
        setError(error, failure);
        return std::nullopt;
    }
    if (!(options & FragmentsAllowed) && !root->is_object() && !root->is_array()) {
        setError(error, readError("JSON text did not start with array or object and option to allow fragments not set", std::nullopt));
        return std::nullopt;
    }
    return root;
}

std::optional<std::string> JsonSerialization::dataWithJSONObject(const Value& value, unsigned options, ErrorOut error)
{
    if (auto reason = unwritable(value, 0); !reason.empty()) {
        setError(error, writeError(reason));
        return std::nullopt;
    }
    try {
        // An indent of -1 gives the compact form. The dump throws type_error for a string or key
        // that is not valid UTF-8, which unwritable() does not look at.
        return value.dump((options & PrettyPrinted) ? 2 : -1);
    } catch (const nlohmann::json::type_error&) {
        setError(error, writeError("Invalid UTF-8 string in JSON write."));
        return std::nullopt;
    }
}

}  // namespace ns
