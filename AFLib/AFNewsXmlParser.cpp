#include "AFLib/AFNewsXmlParser.h"

#include "AFLib/libs/xml/LiteXML.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"

#include <initializer_list>
#include <utility>

namespace {

using Fields = std::initializer_list<std::pair<const char*, const char*>>;  // key, child element

// A dictionary of the texts of the element's named children.
ns::Value record(const LiteXMLElement* element, Fields fields)
{
    ns::Value item = ns::Value::object();
    for (const auto& [key, child] : fields)
        item[key] = ns::sanitizedUtf8(LiteXML::textForElement(LiteXML::childElementNamed(child, element)));
    return item;
}

// Parses the document, logging why when it cannot.
std::optional<LiteXML> parse(std::string_view xml)
{
    ns::Error error;
    LiteXML document = LiteXML::newLiteXMLWithXMLString(xml, &error);
    if (error.code() != 0 || !document.rootXMLElement()) {
        ns::logf("news xml parse error: %@", error.localizedDescription());
        return std::nullopt;
    }
    return document;
}

// root/channel/<first> and every later sibling, whatever its name.
ns::Value list(std::string_view xml, const char* first, Fields fields)
{
    ns::Value items = ns::Value::array();
    auto document = parse(xml);
    if (!document)
        return items;
    const LiteXMLElement* channel = LiteXML::childElementNamed("channel", document->rootXMLElement());
    for (const LiteXMLElement* e = LiteXML::childElementNamed(first, channel); e; e = e->nextSibling)
        items.push_back(record(e, fields));
    return items;
}

}  // namespace

ns::Value AFNewsXmlParser::newsListXmlParser(std::string_view xml)
{
    return list(xml, "item", { { "title", "title" }, { "pubDate", "pubDate" }, { "ID", "ID" } });
}

ns::Value AFNewsXmlParser::toutiaoListXmlParser(std::string_view xml)
{
    return list(xml, "item", { { "title", "title" }, { "pubDate", "pubDate" }, { "ID", "ID" }, { "img", "Img" } });
}

ns::Value AFNewsXmlParser::firstCalendarNewsListXmlParser(std::string_view xml)
{
    return list(xml, "items",
                { { "Time", "Time" }, { "Country", "Country" }, { "Item", "Item" }, { "Importance", "Importance" },
                  { "LastValue", "LastValue" }, { "Prediction", "Prediction" }, { "Actual", "Actual" } });
}

std::optional<ns::Value> AFNewsXmlParser::newsContentXmlParser(std::string_view xml)
{
    auto document = parse(xml);
    if (!document)
        return std::nullopt;
    return record(document->rootXMLElement(), { { "NewsTime", "NewsTime" }, { "NewsTitle", "NewsTitle" },
                                                { "NewsContent", "NewsContent" }, { "author", "author" } });
}
