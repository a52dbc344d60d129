/*
 * Keeps the open detail's copy in the same vector as the records, so m_insertRow and m_openTicket
 * have to change together with the rows.
 */
#include "trading/QVTradeDetailRows.h"

#include <algorithm>

void QVTradeDetailRows::setRecords(std::vector<QVTradeRecord> records)
{
    m_rows = std::move(records);
    m_insertRow = -1;
    if (!m_openTicket)
        return;
    auto found = std::find_if(m_rows.begin(), m_rows.end(),
        [&](const QVTradeRecord& record) { return record.value("ticketid") == *m_openTicket; });
    if (found == m_rows.end()) {
        m_openTicket.reset();
        return;
    }
    // A ticket found at index 2 gets its copy at row 3.
    m_insertRow = int(found - m_rows.begin()) + 1;
    QVTradeRecord copy = *found;
    m_rows.insert(m_rows.begin() + m_insertRow, std::move(copy));
}

int QVTradeDetailRows::open(int row)
{
    // An open detail is removed first, so `row` counts plain records: with a detail at row 1,
    // open(1) means the second record.
    close();
    if (row < 0 || row >= count())
        return -1;
    m_openTicket = std::string(at(row).value("ticketid"));
    m_insertRow = row + 1;
    QVTradeRecord copy = at(row);
    m_rows.insert(m_rows.begin() + m_insertRow, std::move(copy));
    return m_insertRow;
}

int QVTradeDetailRows::close()
{
    int row = m_insertRow;
    if (row != -1)
        m_rows.erase(m_rows.begin() + row);
    m_insertRow = -1;
    m_openTicket.reset();
    return row;
}

void QVTradeDetailRows::clear()
{
    m_rows.clear();
    m_insertRow = -1;
    m_openTicket.reset();
}
