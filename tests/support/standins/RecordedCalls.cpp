#include "tests/support/standins/RecordedCalls.h"

#include "platform/foundation/Log.h"

RecordedCalls::RecordedCalls(std::string service)
    : m_service(std::move(service))
{
}

void RecordedCalls::record(std::string name, std::vector<std::string> args, bool logArgs)
{
    std::string line = " stand-in " + m_service + ": " + name;
    if (logArgs)
        for (const auto& arg : args)
            line += " " + arg;
    // The line is built and logged first because the next statement moves the name and arguments
    // away.
    ns::log(line);
    m_calls.push_back({ std::move(name), std::move(args) });
}

std::vector<std::string> RecordedCalls::names() const
{
    std::vector<std::string> names;
    for (const auto& call : m_calls)
        names.push_back(call.name);
    return names;
}

// The pointer leads into the list itself, so a later record() or clear() may leave it dangling.
const RecordedCall* RecordedCalls::last(const std::string& name) const
{
    for (auto it = m_calls.rbegin(); it != m_calls.rend(); ++it)
        if (it->name == name)
            return &*it;
    return nullptr;
}
