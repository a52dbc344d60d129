#pragma once
// Reads the product content server's trading-strategy documents: the
// category list (`item` records {typeno, typename, typeupdateurl}) and a
// category's article list (`item` records {title, pubDate, ID}), texts as
// sent, a missing child as "". Each parse replaces its list. One shared
// instance, main thread only.

#include "platform/foundation/ValueFwd.h"

#include <memory>
#include <string_view>
#include <vector>

class JiaoyicelueNewsXmlParse {
public:
    static std::shared_ptr<JiaoyicelueNewsXmlParse> manager();

    void NewsKindParser(std::string_view xml);
    void ggXmlParser(std::string_view xml);

    const std::vector<ns::Value>& newskindArray() const { return m_newskindArray; }
    const std::vector<ns::Value>& gsggArray() const { return m_gsggArray; }

private:
    std::vector<ns::Value> m_newskindArray;
    std::vector<ns::Value> m_gsggArray;
};
