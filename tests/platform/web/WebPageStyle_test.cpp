// What the bound leaves of a page's style and list numbers, and of table
// parts outside a table: each hostile family left with what
// costs little, and ordinary pages' style whole. Counts, not times.
#include "platform/foundation/Format.h"
#include "platform/web/WebListItem.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebPageStyle.h"
#include "platform/web/WebPageTestAccess.h"
#include "tests/support/Repeated.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

using namespace ui;

namespace {

using testsupport::repeated;

std::size_t occurrences(std::string_view text, std::string_view piece)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// The text of the markup's style sheets, together.
std::string styleOf(std::string_view markup)
{
    std::string style;
    for (std::size_t at = markup.find("<style>"); at != std::string_view::npos; at = markup.find("<style>", at)) {
        at += 7;
        std::size_t end = markup.find("</style>", at);
        style += markup.substr(at, end - at);
    }
    return style;
}

// A news article of some thousands of elements, as the web view bench's.
std::string article(int paragraphs)
{
    std::string body;
    for (int n = 1; n <= paragraphs; ++n) {
        if (n % 12 == 0)
            body += ns::format("<h2 class=\"section\">第%d节 市场回顾</h2>", n / 12);
        body += ns::format("<p class=\"text\">本周国际黄金震荡上行，周五收于 <b>%d.%02d</b> 美元/盎司，"
                           "较上周上涨 <span class=\"up\">%d.%02d%%</span>。美元指数回落，"
                           "<a href=\"/news/%d\">详情</a></p>",
            1200 + n % 90, n % 100, n % 3, (n * 7) % 100, n);
        if (n % 20 == 0)
            body += "<table class=\"prices\"><tr><th>品种</th><th>最新</th></tr><tr><td>黄金</td><td>1275.40</td></tr>"
                    "</table><ul class=\"list\"><li>关注非农数据</li><li>关注议息会议</li><li>关注库存</li></ul>";
    }
    return "<div id=\"page\"><div class=\"header\"><div class=\"nav\"><ul><li><a href=\"/\">首页</a></li>"
           "<li><a href=\"/news\">资讯</a></li></ul></div></div><div class=\"content\"><article>"
        + body + "</article></div><div class=\"footer\"><p>风险提示</p></div></div>";
}

// A few hundred ordinary rules, of the kinds sites' style sheets hold.
std::string ordinaryRules()
{
    std::string css = "html,body{margin:0;padding:0}body{font-size:15px;line-height:1.6;color:#333}"
                      "a{color:#1a5fb4;text-decoration:none}a:hover{text-decoration:underline}"
                      "h1,h2,h3,h4{font-weight:bold;margin:0 0 8px 0}"
                      "#page .header .nav ul li a{color:#fff}#page .header .nav ul li+li{margin-left:8px}"
                      ".content article p.text{margin:6px 0}.content article p.text b{color:#c62828}"
                      "table.prices td:first-child,table.prices th:first-child{text-align:left}"
                      "table.prices tr:nth-child(2n+1) td{background-color:#f7f7f7}"
                      "ul.list>li:last-child{border-bottom:none}ul.list>li:not(.first){border-top:1px solid #eee}"
                      "@media (max-width:480px){.content{padding:0 8px}.nav ul li{display:inline}}"
                      "/* a comment */.footer p{color:#999;font-size:12px}";
    for (int i = 0; css.size() < 24 * 1024; ++i)
        css += ns::format(".c%d{margin:%dpx}.nav .item-%d>a{color:#%06x;padding:2px %dpx}"
                          "#page .content .box-%d h3 span.tag-%d{font-size:%dpx}",
            i, i % 9, i, i * 4099 % 0xFFFFFF, i % 7, i, i, 10 + i % 6);
    return css;
}

}  // namespace

TEST(WebPageStyle, SelectorsThatBacktrackOrGrowAsASquareAreLeftOut)
{
    // Each took seconds to minutes (or gigabytes) in the engine unbounded.
    struct Case {
        const char* name;
        std::string html;
    };
    const Case cases[] = {
        { "descendants", "<style>p div div div div div div div{color:red}</style>" + repeated("<div>", 47) },
        { "siblings", "<style>b i~i~i~i~i~i~i{color:red}</style><b>" + repeated("<i></i>", 60) },
        { "stars", "<style>p * * * * * * *{color:red}</style>" + repeated("<div>", 47) },
        { "a chain of children", "<style>" + repeated("a>", 3999) + "a{color:red}</style>" + repeated("<a>x</a>", 10) },
        { "nested :not(", "<style>p" + repeated(":not(", 2048) + "a" + repeated(")", 2048) + "{color:red}</style><p>x" },
        { "a compound of many parts", "<style>p" + repeated(".a", 200) + "{color:red}</style><p class=a>x" },
        // Short ones just past each bound, however cheap on the page.
        { "9 combinators", "<style>" + repeated("a>", 9) + "a{color:red}</style><a>x</a>" },
        { "9 parts", "<style>p" + repeated(".a", 8) + "{color:red}</style><p class=a>x" },
        { "a :not( in a :not(", "<style>p:not(:not(.a)){color:red}</style><p>x" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebPage::StyleCounts counts;
        std::string bounded = WebPage::boundedMarkup(c.html, &counts);
        EXPECT_EQ(counts.kept, 0);
        EXPECT_EQ(counts.leftOut, 1);
        EXPECT_EQ(styleOf(bounded), "");
    }
    // Short ones of each kind stay.
    const std::string kept[] = {
        "<style>p div div{color:red}</style>" + repeated("<div>", 47) + "<p>x",
        "<style>b i~i{color:red}</style><b>" + repeated("<i></i>", 60),
        "<style>a>a>a>a>a>a>a>a>a{color:red}</style>" + repeated("<a>x</a>", 10),
        "<style>p:not(.a){color:red}</style><p>x",
        // One :not( after another is no nesting.
        "<style>a:not(.x):not(.y){color:red}</style><a>x</a>",
        "<style>p" + repeated(".a", 7) + "{color:red}</style><p class=a>x",
    };
    for (const auto& html : kept) {
        SCOPED_TRACE(html.substr(0, 40));
        WebPage::StyleCounts counts;
        WebPage::boundedMarkup(html, &counts);
        EXPECT_EQ(counts.kept, 1);
        EXPECT_EQ(counts.leftOut, 0);
    }
}

TEST(WebPageStyle, ThePagesStyleWorkHasACapPastWhichRulesAreLeftOut)
{
    // 4,095 rules that match every one of 4,095 elements: 7 s and 674 MB.
    WebPage::StyleCounts everything;
    WebPage::boundedMarkup("<style>" + repeated("*{color:red}", 4095) + "</style>" + repeated("<br>", 4095), &everything);
    EXPECT_GE(everything.kept, 1);
    EXPECT_EQ(everything.kept + everything.leftOut, 4095);
    // Each kept rule matches all 4,095: what they keep is bounded.
    const std::int64_t matches = std::int64_t(everything.kept) * 4095;
    EXPECT_LE(matches, StyleBound::kStyleBudget / (StyleBound::kMatchCost + StyleBound::kDeclarationCost));

    // Hundreds of :nth-child rules over thousands of siblings: over 20 s.
    std::string nth;
    for (int i = 1; i < 400; ++i)
        nth += ns::format("li:nth-child(%dn+1){color:red}", i);
    WebPage::StyleCounts siblings;
    WebPage::boundedMarkup("<style>" + nth + "</style><ul>" + repeated("<li>x", 4000) + "</ul>", &siblings);
    EXPECT_GE(siblings.kept, 1);
    EXPECT_EQ(siblings.kept + siblings.leftOut, 399);
    // Each walks to its place among 4,000 siblings for 4,000 items.
    EXPECT_LE(std::int64_t(siblings.kept) * 4000 * 4000 / 4, StyleBound::kStyleBudget);

    // Past the budget every later rule goes, even a cheap one.
    WebPage::StyleCounts later;
    WebPage::boundedMarkup(
        "<style>" + repeated("*{color:red}", 4095) + "#x{color:blue}</style>" + repeated("<br>", 4095), &later);
    EXPECT_EQ(later.kept, everything.kept);
}

TEST(WebPageStyle, WhatTheBoundCannotReadIsPricedAtItsWorst)
{
    // A class behind a character reference may be any class: nested eight
    // deep, each compound may match every one of them.
    const std::string unread = "<style>.a .a .a .a .a .a .a .a{color:red}</style>"
        + repeated("<div class=\"&#97;\">", 40);
    WebPage::StyleCounts counts;
    WebPage::boundedMarkup(unread, &counts);
    EXPECT_EQ(counts.kept, 0);
    EXPECT_EQ(counts.leftOut, 1);
    // The same with classes the bound reads but the selector does not name.
    WebPage::boundedMarkup("<style>.a .a .a .a .a .a .a .a{color:red}</style>" + repeated("<div class=b>", 40), &counts);
    EXPECT_EQ(counts.kept, 1);

    // @media holds rules one level deep; one inside another is left out.
    WebPage::boundedMarkup(
        "<style>@media screen{p{color:red}@media screen{p{color:blue}}}</style><p>x", &counts);
    EXPECT_EQ(counts.kept, 1);
    EXPECT_EQ(counts.leftOut, 1);
}

TEST(WebPageStyle, OneSelectorPastItsCapGoesAloneAndTheRestStay)
{
    // A rule matching each of 4,096 elements with enough declarations to
    // cost between the cap of one selector and the page's budget: it goes,
    // a cheap one after it stays.
    std::string declarations;
    for (int i = 0; i < 72; ++i)
        declarations += "color:red;";
    PageShape shape;
    shape.count("br", {}, 4096);
    shape.count("p", {});
    shape.depth = 4;
    shape.siblings = 4097;
    StyleBound bound(shape);
    EXPECT_EQ(bound.selectorCost("*", 72), -1);
    std::string kept = bound.sheet("*{" + declarations + "}p{color:red}");
    EXPECT_EQ(kept, "p{color:red}");
    EXPECT_EQ(bound.selectorsKept(), 1);
    EXPECT_EQ(bound.selectorsLeftOut(), 1);
}

TEST(WebPageStyle, WhatTheEngineCopiesIntoEveryElementIsPricedByItsLength)
{
    // The engine copies a rule's declarations into each element it
    // matches: 4 KB over 6,000 paragraphs is 24 MB copied; the same rule
    // with a short value stays.
    const std::string paragraphs = repeated("<p>x", 6000);
    WebPage::StyleCounts counts;
    WebPage::boundedMarkup("<style>p{x-a:" + repeated("a", 4000) + "}</style>" + paragraphs, &counts);
    EXPECT_EQ(counts.kept, 0);
    EXPECT_EQ(counts.leftOut, 1);
    WebPage::boundedMarkup("<style>p{x-a:" + repeated("a", 30) + "}</style>" + paragraphs, &counts);
    EXPECT_EQ(counts.kept, 1);

    // A declaration past a few kilobytes goes from its rule, whatever it
    // is (a value, a content string, a list of families), the rest stays.
    const std::string long8k = repeated("a", 8192);
    const std::pair<std::string, std::string> rules[] = {
        { "p{color:red;x-a:" + long8k + ";margin:0}", "p{color:red;margin:0}" },
        { "p::before{content:\"" + long8k + "\"}", "" },
        { "p{font-family:" + repeated("f,", 4096) + "serif;color:red}", "p{;color:red}" },
        { "@media screen{p{x-a:" + long8k + ";color:red}}", "@media screen{p{;color:red}}" },
    };
    for (const auto& [rule, left] : rules) {
        SCOPED_TRACE(left);
        EXPECT_EQ(styleOf(WebPage::boundedMarkup("<style>" + rule + "</style><p>x")),
            left.empty() ? rule.substr(0, rule.find('{') + 1) + "}" : left);
    }
}

TEST(WebPageStyle, EndTagsThatMakeElementsCountAsElements)
{
    // "</br>" is a <br>, "</p>" with no <p> open an empty <p>: 1 MB of
    // them made 343 MB.
    for (const std::string& tag : { std::string("</br>"), std::string("</p>") }) {
        SCOPED_TRACE(tag);
        std::string bounded = WebPage::boundedMarkup(repeated(tag, 30000));
        EXPECT_EQ(occurrences(bounded, tag), std::size_t(WebPage::kMaxElements));
        // And the style's work over them is bounded as over <br>s.
        WebPage::StyleCounts counts;
        WebPage::boundedMarkup("<style>" + repeated("*{color:red}", 1000) + "</style>" + repeated(tag, 4000), &counts);
        EXPECT_GE(counts.kept, 1);
        EXPECT_LE(std::int64_t(counts.kept) * 4000, StyleBound::kStyleBudget / StyleBound::kMatchCost);
    }
    // An end tag that closes its element makes none.
    std::string closed = repeated("<p>x</p>", 30000);
    EXPECT_EQ(occurrences(WebPage::boundedMarkup(closed), "</p>"), std::size_t(WebPage::kMaxElements));
}

TEST(WebPageStyle, ClassCompoundsArePricedByTheClassesTheyAreComparedWith)
{
    // One element of 65,536 classes against 32,768 class rules: the engine
    // compares each rule with each class (35 s for 1 MB).
    const std::string classes = repeated("a ", 65536);
    WebPage::StyleCounts counts;
    WebPage::boundedMarkup("<style>" + repeated(".b{}", 32768) + "</style><p class=\"" + classes + "\">x", &counts);
    EXPECT_GE(counts.kept, 1);
    const std::int64_t perClass = StyleBound::kClassesPerStep;
    EXPECT_LE(std::int64_t(counts.kept) * 65536 / perClass, StyleBound::kStyleBudget);
    // So is an attribute compound, and one such element as an ancestor.
    WebPage::boundedMarkup("<style>" + repeated("[x]{}", 32768) + "</style><p class=\"" + classes + "\">x", &counts);
    EXPECT_LE(std::int64_t(counts.kept) * 65536 / perClass, StyleBound::kStyleBudget);
    WebPage::boundedMarkup(
        "<style>" + repeated(".b p{}", 32768) + "</style><div class=\"" + classes + "\">" + repeated("<p>x", 100),
        &counts);
    EXPECT_LE(std::int64_t(counts.kept) * 100 * 65536 / perClass, StyleBound::kStyleBudget);
    // A tag's compound compares no class.
    WebPage::boundedMarkup("<style>" + repeated("b{}", 1000) + "</style><p class=\"" + classes + "\">x", &counts);
    EXPECT_EQ(counts.kept, 1000);
}

TEST(WebPageStyle, OrdinaryPagesKeepTheirStyleWhole)
{
    // The simulator's pages, the strategy tab and an article with a few
    // hundred ordinary rules.
    const std::string simulator =
        "<style>body{margin:0;font-size:15px;color:#333333;background-color:#f4f4f4}"
        ".top{background-color:#c62828;color:#ffffff;padding:10px 14px;font-size:18px;font-weight:bold}"
        ".card{background-color:#ffffff;margin:10px;padding:10px 12px;border:1px solid #e0e0e0;border-radius:6px}"
        "h3{margin:0 0 6px 0;color:#c62828;font-size:16px}p{margin:6px 0}"
        "table{border-collapse:collapse;width:100%}td,th{border-bottom:1px solid #eeeeee;padding:6px "
        "4px;text-align:left}th{color:#888888;font-weight:normal}.up{color:#d32f2f}.down{color:#2e7d32}</style>"
        "<div class=\"top\">交易策略</div><div class=\"card\"><h3>今日策略</h3><ol><li>入场</li><li>止损</li></ol>"
        "<table><tr><th>品种</th></tr><tr><td class=\"up\">+0.3%</td></tr></table></div>";
    WebPage::StyleCounts tab;
    std::string bounded = WebPage::boundedMarkup(simulator, &tab);
    EXPECT_EQ(tab.kept, 11);
    EXPECT_EQ(tab.leftOut, 0);

    std::string css = ordinaryRules();
    std::string page = "<html><head><style>" + css + "</style></head><body>" + article(400) + "</body></html>";
    WebPage::StyleCounts counts;
    bounded = WebPage::boundedMarkup(page, &counts);
    EXPECT_GT(counts.kept, 600);
    EXPECT_EQ(counts.leftOut, 0);
    // Every rule's declarations are there as they were.
    std::string style = styleOf(bounded);
    EXPECT_EQ(occurrences(style, "{"), occurrences(css, "{"));
    EXPECT_EQ(occurrences(style, ";"), occurrences(css, ";"));
}

TEST(WebPageStyle, ListNumbersAreOursAndStayInRange)
{
    EXPECT_EQ(listMarkerText(3, litehtml::list_style_type_decimal), "3");
    EXPECT_EQ(listMarkerText(7, litehtml::list_style_type_decimal_leading_zero), "07");
    EXPECT_EQ(listMarkerText(4, litehtml::list_style_type_lower_roman), "iv");
    EXPECT_EQ(listMarkerText(3999, litehtml::list_style_type_upper_roman), "MMMCMXCIX");
    // Past what the style can write: decimals, as browsers write them.
    EXPECT_EQ(listMarkerText(4000, litehtml::list_style_type_upper_roman), "4000");
    EXPECT_EQ(listMarkerText(0, litehtml::list_style_type_lower_roman), "0");
    EXPECT_EQ(listMarkerText(-3, litehtml::list_style_type_upper_alpha), "-3");
    EXPECT_EQ(listMarkerText(28, litehtml::list_style_type_lower_alpha), "ab");
    EXPECT_EQ(listMarkerText(2, litehtml::list_style_type_lower_greek), "β");
    EXPECT_EQ(listMarkerText(5, litehtml::list_style_type_hebrew), "5");

    // 77 bytes that took 7.7 s and 465 MB: two million "M" per item.
    WebPage hostile("<ol start=2147483600 style=\"list-style-type:upper-roman\"><li>x<li>x<li>x<li>x", "http://h/",
        nullptr);
    hostile.layout(320, 480);
    EXPECT_EQ(ui::WebPageTestAccess::listMarkers(hostile),
        (std::vector<std::string> { "2147483600.", "2147483601.", "2147483602.", "2147483603." }));
    // A start past an int's range is kept at its end; the items count on.
    WebPage past("<ol start=99999999999999999999><li>x<li>x</ol><ol start=-99999999999999999999><li>x</ol>",
        "http://h/", nullptr);
    past.layout(320, 480);
    EXPECT_EQ(ui::WebPageTestAccess::listMarkers(past), (std::vector<std::string> { "2147483647.", "2147483648.", "-2147483647." }));
    // Ordinary lists as before.
    WebPage ordinary("<ol start=3 style=\"list-style-type:lower-roman\"><li>x<li>x</ol><ol><li>x<li>x</ol>"
                     "<ul><li>x</ul>",
        "http://h/", nullptr);
    ordinary.layout(320, 480);
    EXPECT_EQ(ui::WebPageTestAccess::listMarkers(ordinary), (std::vector<std::string> { "iii.", "iv.", "1.", "2." }));
    // The engine takes a marker's number from an attribute a page must not set.
    std::string bounded = WebPage::boundedMarkup(
        "<div LIST_INDEX=2147483647 style=\"display:list-item;list-style-type:upper-roman\">x</div><br list_index=1>");
    std::transform(bounded.begin(), bounded.end(), bounded.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    EXPECT_EQ(occurrences(bounded, "list_index"), 0u);
}

TEST(WebPageStyle, TablePartsOutsideATableCloseNothing)
{
    // 57 KB of <b><td> took 14 s and 809 MB: the parser ignores the cells
    // outside a table, so the <b>s nest.
    for (const std::string& html : { repeated("<b><td>", 8192), repeated("<span><td>", 4096),
             repeated("<i><tr>", 4096), repeated("<u><th>", 4096) }) {
        SCOPED_TRACE(html.substr(0, 20));
        std::string bounded = WebPage::boundedMarkup(html);
        EXPECT_EQ(occurrences(bounded, "<td>") + occurrences(bounded, "<tr>") + occurrences(bounded, "<th>"), 0u);
        WebPage page(html, "http://h/", nullptr);
        EXPECT_LE(ui::WebPageTestAccess::treeShape(page).depth, WebPage::kMaxDepth + 4);
        EXPECT_LE(ui::WebPageTestAccess::treeShape(page).elements, std::size_t(WebPage::kMaxDepth + 4));
    }
    // Inside a table they still close their kind.
    std::string cells = "<table><tr>" + repeated("<td><span>x", 100) + "</table>";
    EXPECT_EQ(WebPage::boundedMarkup(cells), cells);
}
