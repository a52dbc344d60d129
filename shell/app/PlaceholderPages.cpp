/*
 * Logs the column and the record's NewsID, then stores column and record in the page.
 */
#include "shell/app/PlaceholderPages.h"

#include "platform/foundation/Log.h"

void PlaceholderArticlePage::initDataWithNewsColumn(const std::string& column, const ns::Value& record)
{
    ns::logf(" stand-in QVNewsViewDetail: %@ %@", column, ns::stringForKey(record, "NewsID"));
    this->column = column;
    this->record = record;
}
