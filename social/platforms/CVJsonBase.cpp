#include "social/platforms/CVJsonBase.h"

void CVJsonBase::addErrorWithCode(long code, std::string description)
{
    ns::Error error(kErrorDomain, code, { { ns::Error::kDescriptionKey, std::move(description) } });
    // The previous error, without its own underlying one: the trace already
    // holds them all, and a chain as long as the trace would be freed by
    // recursion as deep as the input's nesting.
    if (!m_errorTrace.empty()) {
        const ns::Error& previous = m_errorTrace.back();
        error.setUnderlyingError(ns::Error(previous.domain(), previous.code(), previous.userInfo()));
    }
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
