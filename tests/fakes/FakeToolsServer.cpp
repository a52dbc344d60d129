/*
 * Answers the brand list and one brand's gold prices as XML, built afresh for each request from
 * two tables in memory. The setters replace table contents under the mutex that the replies hold
 * while reading, so a change shows from the next request on. Prices are keyed by brand id with no
 * tie to the brand list: an id can have prices without being listed, and a listed brand can have
 * none.
 */
#include "tests/fakes/FakeToolsServer.h"

#include "platform/foundation/MarkupEscape.h"
#include "platform/foundation/Value.h"

namespace fakes {

namespace {

std::string element(const char* name, const std::string& text)
{
    // Only the text is escaped; the name goes in as it is, so it must already be a valid tag name.
    return std::string("<") + name + ">" + ns::markupEscape(text) + "</" + name + ">";
}

}  // namespace

FakeToolsServer::FakeToolsServer()
{
    serve("GET", "/mob/source/jdbj.asp", [this](const Request& request) {
        if (!request.query.empty())
            return text("unexpected query", 400);
        if (m_empty)
            return text("");
        std::lock_guard lock(m_mutex);
        std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><root>";
        for (const Brand& brand : m_brands)
            xml += "<brand>" + element("id", brand.id) + element("name", brand.name) + "</brand>";
        return text(xml + "</root>").type("text/xml");
    });
    serve("GET", "/mob/source/goldrealprice.asp", [this](const Request& request) {
        auto fields = exactly(decodeFields(request.query), { "id" });
        if (!fields)
            return text("missing or malformed id", 400);
        // The id check comes first, so a malformed query gets 400 even while empty replies are on.
        if (m_empty)
            return text("");
        std::string id = (*fields)["id"].get<std::string>();
        std::lock_guard lock(m_mutex);
        std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><root>";
        auto prices = m_prices.find(id);
        // Record numbers restart at 1 in each reply.
        int number = 0;
        if (prices != m_prices.end())
            for (const Price& price : prices->second)
                xml += "<QUOTE>" + element("ID", std::to_string(++number)) + element("BRANDID", id)
                    + element("PRODUCT", price.product) + element("PRICE", price.price)
                    + element("DEGREE", price.degree) + element("UPDATETIME", price.updateTime)
                    + element("CHANGE", price.change) + "</QUOTE>";
        return text(xml + "</root>").type("text/xml");
    });
}

void FakeToolsServer::setBrands(std::vector<Brand> brands)
{
    std::lock_guard lock(m_mutex);
    m_brands = std::move(brands);
}

// Replaces the brand's whole list; the other brands keep theirs.
void FakeToolsServer::setPrices(std::string brandId, std::vector<Price> prices)
{
    std::lock_guard lock(m_mutex);
    m_prices[std::move(brandId)] = std::move(prices);
}

// Each setter takes m_mutex itself, so this must not be called with it held. Prices set earlier
// for other brand ids stay.
void FakeToolsServer::loadDemo()
{
    // Prices in yuan a gram, as the list's unit column says; a degree "0"
    // is one the brand does not state.
    setBrands({ { "1", "金瑞珠宝" }, { "2", "宝华银楼" }, { "3", "福瑞珠宝" } });
    setPrices("1",
        { { "黄金饰品", "412", "999", "2026-12-12", "涨" }, { "铂金饰品", "326", "950", "2026-12-12", "跌" },
            { "金条", "398", "9999", "2026-12-12", "" } });
    setPrices(
        "2", { { "足金饰品", "415", "999", "2026-12-12", "涨" }, { "千足金", "418", "999.9", "2026-12-12", "平" } });
    setPrices("3", { { "黄金饰品", "410", "0", "2026-12-11", "跌" } });
}

}  // namespace fakes
