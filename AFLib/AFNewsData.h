#pragma once
// The news lists (one per news column, loaded page by page) and the economic
// calendar of one day. Screens start a load, are told when it has ended and
// then read the stored results. Main thread only.
//
// A failed load (no reply, an error status, or a reply that is not what the
// server sends on success) keeps what was stored and hands the error to the
// delegate's end-of-load callback.

#include "AFLib/AFCalendarDataDelegate.h"
#include "AFLib/AFNewsDataDelegate.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class AFNewsData : public std::enable_shared_from_this<AFNewsData> {
public:
    static std::shared_ptr<AFNewsData> manager();
    static void resetManager();  // tests

    // ---- Columns

    // Column code -> display name (16 columns, the favourites included).
    static const ns::Value& newsInfoDict();
    // The 15 columns in the order the screens show them.
    static const ns::Value& newsKindArray();
    // Section names offered to the screens.
    static const ns::Value& newsKind();
    static std::optional<std::string> nameWithNewsColumn(std::string_view column);

    // ---- News lists

    // The signed news-list URL of a column's page after `lastId`.
    std::string newsListUrl(std::string_view column, std::string_view lastId) const;
    // Load type 0: the stored list if there is one (the delegate is told at
    // once, before this returns), else load; 1: reload the column; 2: fetch
    // the page after `lastId` and append it.
    void newsDataLoadWithNewsColumn(const std::string& column, int loadType, const std::string& lastId);
    // The column's stored list; null when none is stored.
    ns::Value newsDataWithNewsColumn(std::string_view column) const;

    // ---- Calendar

    // `date` as the calendar screen formats it, passed through.
    void calendarDataLoadWithData(const std::string& date);
    // Rows of the last day loaded; empty before the first.
    const ns::Value& calendarArray() const { return m_calendarArray; }

    void setNewsDelegate(std::weak_ptr<AFNewsDataDelegate> delegate) { m_newsDelegate = std::move(delegate); }
    void setCalendarDelegate(std::weak_ptr<AFCalendarDataDelegate> delegate)
    {
        m_calendarDelegate = std::move(delegate);
    }

private:
    void newsReply(const std::string& column, int loadType, const std::optional<std::string>& body,
                   std::optional<ns::Error> error);
    void calendarReply(const std::optional<std::string>& body, std::optional<ns::Error> error);
    void newsDataLoadEnd(const std::optional<ns::Error>& error);
    void calendarDataLoadEnd(const std::optional<ns::Error>& error);

    ns::Value m_allNewsDictionary = ns::Value::object();
    ns::Value m_calendarArray = ns::Value::array();
    std::weak_ptr<AFNewsDataDelegate> m_newsDelegate;
    std::weak_ptr<AFCalendarDataDelegate> m_calendarDelegate;
};
