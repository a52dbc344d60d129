/*
 * Reads back the recorded operations in the order they were performed, either as copies filtered
 * by kind or as text with one description per line.
 */
#include "platform/graphics/RecordingContext.h"

namespace cg {

std::vector<Operation> RecordingContext::operations(Operation::Kind kind) const
{
    std::vector<Operation> matching;
    for (const Operation& op : m_operations)
        if (op.kind == kind)
            matching.push_back(op);
    return matching;
}

std::string RecordingContext::dump() const
{
    std::string out;
    for (const Operation& op : m_operations)
        out += op.description() + '\n';
    return out;
}

}  // namespace cg
