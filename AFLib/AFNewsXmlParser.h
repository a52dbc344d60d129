#pragma once
// Parsers of the news feeds' XML forms: the news list, the headlines, the
// first calendar page and one article. Each takes the document's text; a
// missing child element gives an empty text. Texts come with the five
// predefined entities and the character references decoded ("&amp;" reads
// "&"), except markup from a CDATA section. A document that cannot be
// parsed gives an empty list (or no article) and a log line, never a crash.

#include "platform/foundation/ValueFwd.h"

#include <optional>
#include <string_view>

class AFNewsXmlParser {
public:
    // root/channel/item and every later sibling: [{title, pubDate, ID}].
    static ns::Value newsListXmlParser(std::string_view xml);
    // The same walk: [{title, pubDate, ID, img}], img from the child "Img".
    static ns::Value toutiaoListXmlParser(std::string_view xml);
    // root/channel/items and every later sibling: [{Time, Country, Item,
    // Importance, LastValue, Prediction, Actual}].
    static ns::Value firstCalendarNewsListXmlParser(std::string_view xml);
    // The root's children: {NewsTime, NewsTitle, NewsContent, author}.
    static std::optional<ns::Value> newsContentXmlParser(std::string_view xml);
};
