/*
 * Derives the shown title from the record: "A/B" becomes "AB".
 */
#include "shell/web/RecordWebPage.h"

#include <algorithm>

std::string RecordWebPage::pageTitle() const
{
    std::string title = ns::stringForKey(m_record, "title");
    std::erase(title, '/');
    return title;
}
