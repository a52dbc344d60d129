#include "social/platforms/CVJsonBase.h"

void CVJsonBase::addErrorWithCode(long code, std::string description)
{
    ns::Error error(kErrorDomain, code, { { ns::Error::kDescriptionKey, std::move(description) } });
    if (!m_errorTrace.empty())
        error.setUnderlyingError(m_errorTrace.back());
    m_errorTrace.push_back(std::move(error));
}

std::string CVJsonBase::errorTraceDescription() const
{
    std::string text;
    for (const ns::Error& error : m_errorTrace) {
        if (!text.empty())
            text += "; ";
        text += std::to_string(error.code()) + ": " + error.localizedDescription();
    }
    return text;
}
