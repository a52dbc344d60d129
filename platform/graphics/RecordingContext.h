#pragma once
// A context that paints nothing and keeps every operation, so tests can
// assert on geometry, colours, dashes and text, and a person can read what
// a screen drew.

#include "platform/graphics/Context.h"
#include "platform/graphics/Operation.h"

#include <string>
#include <vector>

namespace cg {

class RecordingContext final : public Context {
public:
    RecordingContext() = default;

    const std::vector<Operation>& operations() const { return m_operations; }
    std::vector<Operation> operations(Operation::Kind kind) const;
    // One line per operation.
    std::string dump() const;
    void clear() { m_operations.clear(); }

private:
    void perform(const Operation& operation) override { m_operations.push_back(operation); }

    std::vector<Operation> m_operations;
};

}  // namespace cg
