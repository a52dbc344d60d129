/*
 * Turns two XML documents into record lists: both parsers log the raw text, collect its "item"
 * elements through one shared reader, and differ only in the child names kept and the list
 * replaced.
 */
#include "quotes/JiaoyicelueNewsXmlParse.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/foundation/Value.h"
#include "quotes/XmlRecordList.h"

namespace {

ns::SharedInstance<JiaoyicelueNewsXmlParse> s_sharedJiaoyicelueNewsXmlParse;

}  // namespace

std::shared_ptr<JiaoyicelueNewsXmlParse> JiaoyicelueNewsXmlParse::manager()
{
    return s_sharedJiaoyicelueNewsXmlParse.get();
}

void JiaoyicelueNewsXmlParse::NewsKindParser(std::string_view xml)
{
    ns::requireMainThread();
    ns::log(xml);
    // References to single records taken from newskindArray() earlier are invalid after this
    // assignment.
    m_newskindArray = XmlRecordList::read(xml, "item", { "typeno", "typename", "typeupdateurl" });
}

void JiaoyicelueNewsXmlParse::ggXmlParser(std::string_view xml)
{
    ns::requireMainThread();
    ns::log(xml);
    m_gsggArray = XmlRecordList::read(xml, "item", { "title", "pubDate", "ID" });
}
