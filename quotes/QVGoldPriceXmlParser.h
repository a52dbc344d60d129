#pragma once
// Reads the tools server's gold-price documents: the brand list (`brand`
// records {id, name}) and one brand's prices (`QUOTE` records {ID, BRANDID,
// PRODUCT, PRICE, DEGREE, UPDATETIME, CHANGE}), texts as sent. Each parse
// replaces its list with a new one, so a screen holding the previous list
// keeps it. One shared instance, main thread only.

#include "platform/foundation/ValueFwd.h"

#include <memory>
#include <string_view>
#include <vector>

class QVGoldPriceXmlParser {
public:
    static std::shared_ptr<QVGoldPriceXmlParser> manager();

    void goldPricekindXmlParser(std::string_view xml);
    void listArrayXmlParser(std::string_view xml);

    const std::vector<ns::Value>& goldPricekindArray() const { return m_goldPricekindArray; }
    const std::vector<ns::Value>& listArray() const { return m_listArray; }

private:
    std::vector<ns::Value> m_goldPricekindArray;
    std::vector<ns::Value> m_listArray;
};
