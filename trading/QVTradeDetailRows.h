#pragma once
// The rows of a trading list with a detail row: the records in reply order
// and, while a detail is open, a copy of one record right after it. The
// detail belongs to its record's ticket id: new records keep it under that
// ticket wherever it now stands, and close it when the ticket is gone.

#include "trading/QVTradeRecord.h"

#include <optional>
#include <string>
#include <vector>

class QVTradeDetailRows {
public:
    void setRecords(std::vector<QVTradeRecord> records);
    // Opens the detail under `row`; the detail's row, or -1 when there is no such record.
    int open(int row);
    // Closes the detail; the row it had, or -1 when none was open.
    int close();
    void clear();

    // The detail's row, -1 when none is open.
    int insertRow() const { return m_insertRow; }
    int count() const { return int(m_rows.size()); }
    const QVTradeRecord& at(int row) const { return m_rows[std::size_t(row)]; }

private:
    std::vector<QVTradeRecord> m_rows;
    int m_insertRow { -1 };
    std::optional<std::string> m_openTicket;
};
