#include "platform/foundation/Value.h"
#include "quotes/QVGoldPriceCell.h"
#include "quotes/XmlRecordList.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>

// A gold-price or ETF reply: every record read is drawn as a price row and
// must carry exactly the keys asked for, as texts.
BRENMOOR_FUZZ_TARGET(XmlRecordList)
{
    static auto cell = QVGoldPriceCell::loadFromLayout();
    std::string_view xml(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> keys { "PRODUCT", "PRICE", "DEGREE", "UPDATETIME", "CHANGE" };
    for (const char* recordName : { "QUOTE", "item" }) {
        for (const ns::Value& record : XmlRecordList::read(xml, recordName, keys)) {
            if (record.size() != keys.size())
                std::abort();
            for (const std::string& key : keys)
                if (!record[key].is_string())
                    std::abort();
            cell->initName("", record);
        }
    }
    return 0;
}
