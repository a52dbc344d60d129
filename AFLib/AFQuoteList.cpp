/*
 * Holds the quote rows with an index from code to row position and a dictionary view that value()
 * builds on demand. Whatever moves rows must call reindex, which also marks the view stale.
 */
#include "AFLib/AFQuoteList.h"

#include <algorithm>

void AFQuoteList::assign(std::vector<AFQuote> rows)
{
    m_loaded = true;
    m_rows = std::move(rows);
    reindex();
}

void AFQuoteList::reset()
{
    m_loaded = false;
    m_rows.clear();
    reindex();
}

void AFQuoteList::removeRowsWhere(const std::function<bool(const AFQuote&)>& remove)
{
    std::erase_if(m_rows, remove);
    reindex();
}

bool AFQuoteList::mergePushed(const AFQuote& push)
{
    if (!push.has(AFQuote::Code))
        return false;
    auto row = m_byCode.find(push.code());
    if (row == m_byCode.end())
        return false;
    // The merge never touches Code, so the index stays valid and only the view is outdated.
    m_rows[row->second].mergePushed(push);
    m_viewStale = true;
    return true;
}

const ns::Value& AFQuoteList::value() const
{
    if (m_viewStale) {
        if (!m_loaded) {
            // Null means not loaded; a loaded list without rows gives an empty array.
            m_view = nullptr;
        } else {
            m_view = ns::Value::array();
            for (const AFQuote& row : m_rows)
                m_view.push_back(row.toValue());
        }
        m_viewStale = false;
    }
    return m_view;
}

void AFQuoteList::reindex()
{
    m_byCode.clear();
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        // emplace keeps the first row of a duplicated code, so pushes reach only that one.
        if (m_rows[i].has(AFQuote::Code))
            m_byCode.emplace(m_rows[i].code(), i);
    }
    m_viewStale = true;
}
