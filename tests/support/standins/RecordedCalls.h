#pragma once
// The calls a stand-in received, in order, for tests to read. Each is also
// logged as " stand-in <service>: <call> <args>"; arguments that may hold a
// key or secret are recorded but not logged.

#include <string>
#include <vector>

struct RecordedCall {
    std::string name;
    std::vector<std::string> args;
};

class RecordedCalls {
public:
    explicit RecordedCalls(std::string service);

    void record(std::string name, std::vector<std::string> args = {}, bool logArgs = true);
    const std::vector<RecordedCall>& calls() const { return m_calls; }
    // The calls' names, in order.
    std::vector<std::string> names() const;
    // The last call of that name; null when none.
    const RecordedCall* last(const std::string& name) const;
    void clear() { m_calls.clear(); }

private:
    std::string m_service;
    std::vector<RecordedCall> m_calls;
};
