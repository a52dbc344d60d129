#include "shell/app/PlaceholderPages.h"

#include "platform/foundation/Log.h"

void PlaceholderAdvertPage::initDataWithData(const ns::Value& record, int from)
{
    ns::logf(" stand-in VEVazuzoAdvert: %@", ns::stringForKey(record, "key"));
    this->record = record;
    this->from = from;
}

void PlaceholderArticlePage::initDataWithNewsColumn(const std::string& column, const ns::Value& record)
{
    ns::logf(" stand-in QVNewsViewDetail: %@ %@", column, ns::stringForKey(record, "NewsID"));
    this->column = column;
    this->record = record;
}
