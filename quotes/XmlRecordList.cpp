/*
 * Walks the children of a parsed XML root and copies the requested texts of each into a
 * dictionary.
 */
#include "quotes/XmlRecordList.h"

#include "AFLib/libs/xml/LiteXML.h"
#include "platform/foundation/Log.h"

namespace XmlRecordList {

std::vector<ns::Value> read(std::string_view xml, std::string_view recordName, const std::vector<std::string>& keys)
{
    std::vector<ns::Value> records;
    ns::Error error;
    LiteXML document = LiteXML::newLiteXMLWithXMLString(xml, &error);
    if (error.code() != 0) {
        ns::logf("upfirstXmlParser: %@ %@", error.localizedDescription(), error.userInfo().dump());
        return records;
    }
    const LiteXMLElement* record = LiteXML::childElementNamed(recordName, document.rootXMLElement());
    // Only the starting element is looked up by name: with title, item and note under the root,
    // "item" gives two records, the second made from note.
    for (; record; record = record->nextSibling) {
        ns::Value fields = ns::Value::object();
        for (const std::string& key : keys)
            fields[key] = LiteXML::textForElement(LiteXML::childElementNamed(key, record));
        records.push_back(std::move(fields));
    }
    return records;
}

}  // namespace XmlRecordList
