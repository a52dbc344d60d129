#pragma once
// Times how long the application stays active after it was opened from a
// notification (seconds of the installed clock).

#include "push/CVPMessage.h"

#include <optional>

class CVPSession {
public:
    explicit CVPSession(CVPMessage message) : m_message(std::move(message)) {}

    const CVPMessage& message() const { return m_message; }
    // Starts (again, when already started); always true.
    bool startSession();
    // False when it was not started; else keeps the elapsed seconds.
    bool stopSession();
    double duration() const { return m_duration; }

private:
    CVPMessage m_message;
    std::optional<double> m_startTime;
    double m_duration { 0 };
};
