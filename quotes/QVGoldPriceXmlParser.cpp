#include "quotes/QVGoldPriceXmlParser.h"

#include "platform/foundation/MainThread.h"
#include "quotes/XmlRecordList.h"

#include <mutex>

std::shared_ptr<QVGoldPriceXmlParser> QVGoldPriceXmlParser::manager()
{
    static std::mutex lock;
    static std::shared_ptr<QVGoldPriceXmlParser> shared;
    std::lock_guard guard(lock);
    if (!shared)
        shared = std::make_shared<QVGoldPriceXmlParser>();
    return shared;
}

void QVGoldPriceXmlParser::goldPricekindXmlParser(std::string_view xml)
{
    ns::requireMainThread();
    m_goldPricekindArray = XmlRecordList::read(xml, "brand", { "id", "name" });
}

void QVGoldPriceXmlParser::listArrayXmlParser(std::string_view xml)
{
    ns::requireMainThread();
    m_listArray = XmlRecordList::read(xml, "QUOTE", { "ID", "BRANDID", "PRODUCT", "PRICE", "DEGREE", "UPDATETIME", "CHANGE" });
}
