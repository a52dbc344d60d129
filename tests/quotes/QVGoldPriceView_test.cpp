// The gold retail price screens against the fake tools server: the brands,
// a brand's prices (colours and the degree "0" as "-"), the reused list
// screen, the escaped brand id, the server's failures, and PNGs.
#include "quotes/QVGoldPriceView.h"

#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/Testing.h"
#include "quotes/QVGoldPriceCell.h"
#include "quotes/QVGoldPriceList.h"
#include "quotes/QVGoldPriceXmlParser.h"
#include "shell/SVWaitingView.h"
#include "tests/fakes/FakeToolsServer.h"
#include "tests/quotes/ScreenTesting.h"

namespace {

using screentest::waitFor;
using Fault = fakes::FakePeer::Fault;

// Collects one field of all the records in their order, for comparing a whole list at once.
std::vector<std::string> column(const std::vector<ns::Value>& records, const char* key)
{
    std::vector<std::string> out;
    for (const ns::Value& record : records)
        out.push_back(ns::stringForKey(record, key));
    return out;
}

// Sets up the tools server, which supplies both the brands and their prices, before the screen is
// shown and loads the brands.
class QVGoldPriceViewTest : public screentest::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        ns::Configuration::shared().set("toolsServer.baseUrl", tools.url(""));
        tools.loadDemo();
    }

    void TearDown() override
    {
        // The fixture's reference has to go before the base class tears down, because members are
        // destroyed later than that.
        screen.reset();
        ScreenTest::TearDown();
    }

    void showScreen()
    {
        show(screen);
        // The logged request shows that loading has begun and the hidden overlay that it has
        // ended. Either alone could be true too early.
        ASSERT_TRUE(waitFor([&] { return !tools.requests("/mob/source/jdbj.asp").empty() && screen->appWaiting()->isHidden(); }));
    }

    // Taps the brand row and waits for its price reply.
    std::shared_ptr<QVGoldPriceList> openBrand(int row)
    {
        // Counted before the row is chosen, because the list screen is reused and its overlay may
        // still be hidden from the last brand.
        std::size_t before = tools.requests("/mob/source/goldrealprice.asp").size();
        screen->didSelectRow(*screen->goldTableView(), { 0, row });
        auto list = screen->listview();
        EXPECT_TRUE(list);
        // ASSERT cannot be used in a function that returns a value, so a missing list is reported
        // above and handed back as null for the caller to assert.
        if (!list)
            return nullptr;
        EXPECT_TRUE(waitFor([&] {
            return tools.requests("/mob/source/goldrealprice.asp").size() > before && list->appWaiting()->isHidden();
        }));
        return list;
    }

    fakes::FakeToolsServer tools;
    std::shared_ptr<QVGoldPriceView> screen = std::make_shared<QVGoldPriceView>();
};

TEST_F(QVGoldPriceViewTest, BrandsOpenTheirPricesInOneReusedListScreen)
{
    showScreen();
    EXPECT_EQ(column(screen->goldArray(), "name"), (std::vector<std::string> { "金瑞珠宝", "宝华银楼", "福瑞珠宝" }));
    EXPECT_EQ(screen->goldTableView()->frame().height(), 504);
    EXPECT_TRUE(screen->advertBut()->isHidden());

    // Choosing the row creates the list screen; the helper returns when the prices have replaced
    // whatever it held.
    auto list = openBrand(0);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->titleLab()->text(), "金瑞珠宝");
    EXPECT_EQ(column(list->listArray(), "PRODUCT"), (std::vector<std::string> { "黄金饰品", "铂金饰品", "金条" }));
    EXPECT_EQ(tools.requests("/mob/source/goldrealprice.asp").back().query, "id=1");
    ASSERT_TRUE(testsupport::waitUntilIdle());  // the transition has ended
    ASSERT_TRUE(ui::testing::writePNG(*window, screentest::pngPath("QVGoldPriceList.png")));

    // Each column of the header holds its value in the rows: 价格 the price,
    // 单位 the unit, 纯度 the degree (of the gold bar, the third row).
    auto& table = *list->listTableView();
    auto header = list->viewForHeader(table, 0);
    // The third row is the gold bar, whose four values differ from one another, so each can be
    // found by its text.
    auto bar = table.cellForRow({ 0, 2 });
    ASSERT_TRUE(header && bar);
    // Gives the left and right edges in the parent's coordinates. Header and row are compared
    // without conversion, which relies on both starting at the same left edge.
    auto span = [](const ui::View& view) {
        return std::pair { view.frame().origin.x, view.frame().origin.x + view.frame().size.width };
    };
    for (auto [title, value] : { std::pair { "产品", "金条" }, std::pair { "价格", "398" },
             std::pair { "单位", "元/克" }, std::pair { "纯度", "9999" } }) {
        auto column = ui::testing::findByText(header, title);
        auto shown = ui::testing::findByText(bar, value);
        ASSERT_TRUE(column && shown) << title;
        // The value has to lie within its heading's edges on both sides, so two swapped columns
        // would fail.
        EXPECT_GE(span(*shown).first, span(*column).first) << title;
        EXPECT_LE(span(*shown).second, span(*column).second) << title;
    }

    // Back and another brand: the same list screen, the new name at once,
    // the previous rows until the reply replaces them.
    list->backActio();
    ASSERT_TRUE(testsupport::waitUntilIdle());  // the transition has ended
    ASSERT_TRUE(ui::testing::writePNG(*window, screentest::pngPath("QVGoldPriceView.png")));
    auto again = openBrand(1);
    // The same object comes back, so its title and rows have to be replaced and not merely filled
    // in once.
    EXPECT_EQ(again, list);
    EXPECT_EQ(again->titleLab()->text(), "宝华银楼");
    EXPECT_EQ(column(again->listArray(), "PRODUCT"), (std::vector<std::string> { "足金饰品", "千足金" }));
    // The brand list was loaded once.
    EXPECT_EQ(tools.requests("/mob/source/jdbj.asp").size(), 1u);
}

// An id with reserved characters must arrive as one value. Unescaped, the "#" would end the query
// and "z" would never be sent.
TEST_F(QVGoldPriceViewTest, BrandIdFromTheServerIsPercentEncoded)
{
    tools.setBrands({ { "7 x?y=1#z", "怪号" } });
    tools.setPrices("7 x?y=1#z", { { "金条", "400", "999", "2026-12-12", "涨" } });
    showScreen();
    auto list = openBrand(0);
    ASSERT_TRUE(list);
    // The space becomes %20, "?" %3F, "=" %3D and "#" %23; the "=" after the key stays as it is.
    // The row below proves that the server found the prices under the original id.
    EXPECT_EQ(tools.requests("/mob/source/goldrealprice.asp").back().query, "id=7%20x%3Fy%3D1%23z");
    EXPECT_EQ(column(list->listArray(), "PRODUCT"), (std::vector<std::string> { "金条" }));
}

// One cell takes all the cases in turn, so the black ones also show that the red or green of an
// earlier price is reset.
TEST_F(QVGoldPriceViewTest, PriceRowsColourByChangeAndShowDegreeZeroAsDash)
{
    struct Case {
        const char* degree;
        const char* change;
        const char* shownDegree;
        ui::Color colour;
    };
    // Only the exact text "0" becomes a dash. "0.0" is shown as it came and an empty degree stays
    // empty. Rising is red, falling green, and an unchanged or missing change black.
    const Case cases[] = {
        { "0", "涨", "-", ui::Color::red() },
        { "0.0", "跌", "0.0", ui::Color::green() },
        { "", "", "", ui::Color::black() },
        { "999", "平", "999", ui::Color::black() },
    };
    auto cell = QVGoldPriceCell::loadFromLayout();
    ASSERT_TRUE(cell->price());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degree + std::string("/") + c.change);
        cell->initName("品牌",
            { { "PRODUCT", "金条" }, { "PRICE", "400" }, { "DEGREE", c.degree }, { "UPDATETIME", "2026-12-12" },
                { "CHANGE", c.change } });
        EXPECT_EQ(cell->degree()->text(), c.shownDegree);
        EXPECT_EQ(cell->price()->textColor(), c.colour);
        EXPECT_EQ(cell->price()->text(), "400");
        EXPECT_EQ(cell->product()->text(), "金条");
    }
}

// A record is recognised by its children and not by the name of its element, as "brand" and "x"
// both count here.
TEST_F(QVGoldPriceViewTest, ParserReadsRecordsInOrderAndMissingChildrenAsEmpty)
{
    auto parser = QVGoldPriceXmlParser::manager();
    parser->goldPricekindXmlParser("<root><brand><id>1</id><name>甲</name></brand><x><id>2</id></x></root>");
    ASSERT_EQ(parser->goldPricekindArray().size(), 2u);
    EXPECT_EQ(parser->goldPricekindArray()[1], (ns::Value { { "id", "2" }, { "name", "" } }));
    // The parser still holds two records when the loop starts, so an empty array shows that bad
    // input clears the old result. An element without id or name makes no record.
    for (const char* bad : { "", "no markup", "<root></root>", "<root><other/></root>" }) {
        parser->goldPricekindXmlParser(bad);
        EXPECT_TRUE(parser->goldPricekindArray().empty()) << bad;
    }
}

// Reloads one and the same list screen under each fault and looks at what is left of its three
// rows.
TEST_F(QVGoldPriceViewTest, ServerFailuresEndTheOverlayAndKeepTheScreenUsable)
{
    struct Case {
        const char* name;
        Fault fault;
        bool empty;
        std::size_t rowsKept;  // of the three prices shown before
    };
    const Case cases[] = { { "500", Fault::Fail, false, 3 }, { "malformed", Fault::Garbage, false, 0 },
        { "empty", Fault::None, true, 0 } };
    showScreen();
    auto list = openBrand(0);
    ASSERT_TRUE(list);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Brings the list back to three rows before the next fault, since the malformed and the
        // empty reply leave none.
        tools.loadDemo();
        tools.setFault(Fault::None);
        tools.setEmptyReplies(false);
        list->refreshData();
        ASSERT_TRUE(waitFor([&] { return list->listArray().size() == 3 && list->appWaiting()->isHidden(); }));
        tools.setFault(c.fault);
        tools.setEmptyReplies(c.empty);
        std::size_t before = tools.requests("/mob/source/goldrealprice.asp").size();
        list->refreshData();
        // Checked before the run loop gets a turn: the overlay must be up as soon as the reload
        // begins, or the wait below could end too early.
        EXPECT_FALSE(list->appWaiting()->isHidden());
        ASSERT_TRUE(waitFor([&] {
            return tools.requests("/mob/source/goldrealprice.asp").size() > before && list->appWaiting()->isHidden();
        }));
        // A 500 keeps the old prices, whereas a reply without readable records replaces them with
        // nothing. The table must agree with the array.
        EXPECT_EQ(list->listArray().size(), c.rowsKept);
        EXPECT_EQ(list->listTableView()->numberOfRows(0), static_cast<int>(c.rowsKept));
    }
}

TEST_F(QVGoldPriceViewTest, BrandListFailureLeavesAnEmptyUsableScreen)
{
    // Set before the screen is shown, so its very first load fails. The request is still logged,
    // which lets showScreen finish once the overlay is hidden.
    tools.setFault(Fault::Fail);
    showScreen();
    EXPECT_TRUE(screen->goldArray().empty());
    EXPECT_TRUE(screen->appWaiting()->isHidden());
}

}  // namespace
