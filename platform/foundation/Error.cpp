/*
 * Implements the error value and the texts read from its dictionary. The dictionary is allocated
 * only when there is something to hold or a caller asks to change it; until then const readers
 * share one empty object. Copies duplicate the dictionary but share the underlying error, which is
 * held as const.
 */
#include "platform/foundation/Error.h"

#include "platform/foundation/Value.h"

namespace ns {

Error::Error() = default;

Error::Error(std::string domain, long code)
    : m_domain(std::move(domain))
    , m_code(code)
{
}

// Anything but a non-empty dictionary is stored as null, the same state as an error made without
// one.
Error::Error(std::string domain, long code, Value userInfo)
    : m_domain(std::move(domain))
    , m_code(code)
    , m_userInfo(userInfo.is_object() && !userInfo.empty() ? std::make_unique<Value>(std::move(userInfo)) : nullptr)
{
}

Error::Error(const Error& other)
    : m_domain(other.m_domain)
    , m_code(other.m_code)
    , m_userInfo(other.m_userInfo ? std::make_unique<Value>(*other.m_userInfo) : nullptr)
    , m_underlying(other.m_underlying)
{
}

Error::Error(Error&& other) noexcept = default;
Error& Error::operator=(Error&& other) noexcept = default;
// Defined here, where Value is complete, because unique_ptr needs the full type to delete it.
Error::~Error() = default;

Error& Error::operator=(const Error& other)
{
    // The copy is made in full before the noexcept move, so a failed allocation leaves this error
    // unchanged.
    if (this != &other)
        *this = Error(other);
    return *this;
}

const Value& Error::userInfo() const
{
    static const Value empty = Value::object();
    return m_userInfo ? *m_userInfo : empty;
}

Value& Error::userInfo()
{
    // Merely calling this overload allocates the dictionary, even if nothing is then written.
    if (!m_userInfo)
        m_userInfo = std::make_unique<Value>(Value::object());
    return *m_userInfo;
}

Error Error::make(std::string domain, long code, std::string description, std::string failureReason)
{
    Value info = Value::object();
    // Empty texts are left out, so a lookup finds the key absent.
    if (!description.empty())
        info[kDescriptionKey] = std::move(description);
    if (!failureReason.empty())
        info[kFailureReasonKey] = std::move(failureReason);
    return Error(std::move(domain), code, std::move(info));
}

static std::string textFor(const Value& info, const char* key)
{
    auto it = info.find(key);
    if (it != info.end() && it->is_string())
        return it->get<std::string>();
    return {};
}

std::string Error::localizedDescription() const
{
    std::string text = textFor(userInfo(), kDescriptionKey);
    // An empty description counts as missing. Domain "NSPOSIXErrorDomain" with code 2 then reads
    // "(NSPOSIXErrorDomain error 2.)" after the generic sentence.
    if (!text.empty())
        return text;
    return "The operation couldn't be completed. (" + m_domain + " error " + std::to_string(m_code) + ".)";
}

std::string Error::localizedFailureReason() const { return textFor(userInfo(), kFailureReasonKey); }

std::string Error::localizedRecoverySuggestion() const { return textFor(userInfo(), kRecoverySuggestionKey); }

std::string Error::debugDescription() const
{
    std::string text = "Error Domain=" + m_domain + " Code=" + std::to_string(m_code) + " \"" + localizedDescription() + "\"";
    // The recursion ends because setUnderlyingError stores a copy, so an error cannot contain
    // itself.
    if (m_underlying)
        text += " Underlying=(" + m_underlying->debugDescription() + ")";
    return text;
}

}  // namespace ns
