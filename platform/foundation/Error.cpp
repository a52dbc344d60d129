#include "platform/foundation/Error.h"

namespace ns {

Error::Error(std::string domain, long code, Value userInfo)
    : m_domain(std::move(domain))
    , m_code(code)
    , m_userInfo(userInfo.is_object() ? std::move(userInfo) : Value::object())
{
}

Error Error::make(std::string domain, long code, std::string description, std::string failureReason)
{
    Value info = Value::object();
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
    std::string text = textFor(m_userInfo, kDescriptionKey);
    if (!text.empty())
        return text;
    return "The operation couldn't be completed. (" + m_domain + " error " + std::to_string(m_code) + ".)";
}

std::string Error::localizedFailureReason() const { return textFor(m_userInfo, kFailureReasonKey); }

std::string Error::localizedRecoverySuggestion() const { return textFor(m_userInfo, kRecoverySuggestionKey); }

std::string Error::debugDescription() const
{
    std::string text = "Error Domain=" + m_domain + " Code=" + std::to_string(m_code) + " \"" + localizedDescription() + "\"";
    if (m_underlying)
        text += " Underlying=(" + m_underlying->debugDescription() + ")";
    return text;
}

}  // namespace ns
