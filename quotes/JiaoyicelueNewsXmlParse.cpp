#include "quotes/JiaoyicelueNewsXmlParse.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "quotes/XmlRecordList.h"

#include <mutex>

std::shared_ptr<JiaoyicelueNewsXmlParse> JiaoyicelueNewsXmlParse::manager()
{
    static std::mutex lock;
    static std::shared_ptr<JiaoyicelueNewsXmlParse> shared;
    std::lock_guard guard(lock);
    if (!shared)
        shared = std::make_shared<JiaoyicelueNewsXmlParse>();
    return shared;
}

void JiaoyicelueNewsXmlParse::NewsKindParser(std::string_view xml)
{
    ns::requireMainThread();
    ns::log(xml);
    m_newskindArray = XmlRecordList::read(xml, "item", { "typeno", "typename", "typeupdateurl" });
}

void JiaoyicelueNewsXmlParse::ggXmlParser(std::string_view xml)
{
    ns::requireMainThread();
    ns::log(xml);
    m_gsggArray = XmlRecordList::read(xml, "item", { "title", "pubDate", "ID" });
}
