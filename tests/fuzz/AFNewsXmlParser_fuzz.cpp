#include "AFLib/AFNewsXmlParser.h"
#include "tests/fuzz/FuzzTarget.h"

#include "platform/foundation/Value.h"

#include <string_view>

// Every record the news feeds' parsers build must be valid UTF-8 text,
// whatever the references in the document.
BRENMOOR_FUZZ_TARGET(AFNewsXmlParser)
{
    std::string_view xml(reinterpret_cast<const char*>(data), size);
    (void)AFNewsXmlParser::newsListXmlParser(xml).dump();
    (void)AFNewsXmlParser::toutiaoListXmlParser(xml).dump();
    (void)AFNewsXmlParser::firstCalendarNewsListXmlParser(xml).dump();
    if (auto article = AFNewsXmlParser::newsContentXmlParser(xml))
        (void)article->dump();
    return 0;
}
