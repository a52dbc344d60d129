/*
 * Hands the XML text to XmlRecordList with an element name and the fields to pick out, and stores
 * the result in the shared parser, whose accessors return it by reference.
 */
#include "quotes/QVGoldPriceXmlParser.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/foundation/Value.h"
#include "quotes/XmlRecordList.h"

namespace {

ns::SharedInstance<QVGoldPriceXmlParser> s_sharedQVGoldPriceXmlParser;

}  // namespace

std::shared_ptr<QVGoldPriceXmlParser> QVGoldPriceXmlParser::manager() { return s_sharedQVGoldPriceXmlParser.get(); }

void QVGoldPriceXmlParser::goldPricekindXmlParser(std::string_view xml)
{
    ns::requireMainThread();
    m_goldPricekindArray = XmlRecordList::read(xml, "brand", { "id", "name" });
}

void QVGoldPriceXmlParser::listArrayXmlParser(std::string_view xml)
{
    ns::requireMainThread();
    // Assigns over the member, so a reference taken earlier from listArray() shows the new
    // records.
    m_listArray = XmlRecordList::read(xml, "QUOTE", { "ID", "BRANDID", "PRODUCT", "PRICE", "DEGREE", "UPDATETIME", "CHANGE" });
}
