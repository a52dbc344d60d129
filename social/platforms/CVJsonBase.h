#pragma once
// What the JSON reader and writer of the sharing and push clients share: the
// nesting limit and the trace of errors of the last call.
//
// Values are ordered dictionaries (members keep the order in which they were
// read or added), arrays, UTF-8 texts, numbers, booleans and null. A reader or
// writer may be reused, but not from two threads at once; the settings may be
// changed from any thread.

#include "platform/foundation/Error.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <string>
#include <vector>

using CVJsonValue = nlohmann::ordered_json;

class CVJsonBase {
public:
    CVJsonBase() = default;

    // The errors of the last call, innermost cause first; empty when it
    // succeeded. From the second error on, each carries the one before it as
    // its underlying error (one level: the trace holds the rest).
    const std::vector<ns::Error>& errorTrace() const { return m_errorTrace; }
    // The trace as one line for a log: "code: text; code: text".
    std::string errorTraceDescription() const;

    void addErrorWithCode(long code, std::string description);
    void clearErrorTrace() { m_errorTrace.clear(); }

    // The nesting limit; 0 switches the check off.
    unsigned maxDepth() const { return m_maxDepth.load(std::memory_order_relaxed); }
    void setMaxDepth(unsigned depth) { m_maxDepth.store(depth, std::memory_order_relaxed); }

    static constexpr const char* kErrorDomain = "CVJsonErrorDomain";
    static constexpr unsigned kDefaultMaxDepth = 512;

    // Error codes.
    static constexpr long kUnsupported = 1;
    static constexpr long kBadNumber = 2;
    static constexpr long kParse = 3;
    static constexpr long kFragment = 4;
    static constexpr long kControlCharacter = 5;
    static constexpr long kUnicode = 6;
    static constexpr long kDepth = 7;
    static constexpr long kEscape = 8;
    static constexpr long kTrailingComma = 9;
    static constexpr long kTrailingGarbage = 10;
    static constexpr long kEndOfInput = 11;
    static constexpr long kNilInput = 12;

protected:
    unsigned m_depth { 0 };

private:
    std::atomic<unsigned> m_maxDepth { kDefaultMaxDepth };
    std::vector<ns::Error> m_errorTrace;
};
