#pragma once
// A cached quote list (an exchange's list or the watch list) as typed rows,
// with an index by code for merging pushed quotes. Before its first load it
// holds nothing at all (as opposed to no rows). Callers that read rows by
// key get a dictionary view, built when first asked after a change.

#include "AFLib/AFQuote.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class AFQuoteList {
public:
    bool isLoaded() const { return m_loaded; }
    const std::vector<AFQuote>& rows() const { return m_rows; }

    void assign(std::vector<AFQuote> rows);
    void reset();  // back to nothing at all
    void removeRowsWhere(const std::function<bool(const AFQuote&)>& remove);

    // Moves the pushed fields of the first row with the push's code; false
    // when no row has it.
    bool mergePushed(const AFQuote& push);

    // Null before the first load, else an array of row dictionaries.
    const ns::Value& value() const;

private:
    void reindex();

    bool m_loaded { false };
    std::vector<AFQuote> m_rows;
    std::unordered_map<std::string, std::size_t> m_byCode;  // first row of each code
    mutable ns::Value m_view;
    mutable bool m_viewStale { true };
};
