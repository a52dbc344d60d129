#include "shell/QVAdvertView.h"
#include "shell/web/Huodong.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>

// An app-wall or activity document: read by both screens' parsers; every
// wall record read ends with its EventID.
BRENMOOR_FUZZ_TARGET(AppWallDocuments)
{
    std::string xml(reinterpret_cast<const char*>(data), size);
    auto wall = std::make_shared<QVAdvertView>();
    wall->httpXmlDataParser(xml);
    for (const ns::Value& record : wall->rootArray())
        if (!record.contains("EventID"))
            std::abort();
    auto page = std::make_shared<Huodong>();
    page->parseXMLData(xml);
    page->button1Click();
    page->button2Click();
    return 0;
}
