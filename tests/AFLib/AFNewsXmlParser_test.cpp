/*
 * Checks how list, calendar and article XML turns into values, by passing literal documents to the
 * static parser functions and comparing the results. The list functions give an array with one
 * record per row, while the article function gives an optional that is empty when there is no
 * document to read. An element that is missing reads as an empty string, so a record keeps its
 * keys. The tests share no state of their own and can run in any order.
 */
#include "AFLib/AFNewsXmlParser.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

TEST(AFNewsXmlParser, ListsWalkEverySiblingAfterTheFirstItem)
{
    // Rows begin at the first item and go on through its siblings whatever their tag, so the
    // channel title before it gives no row and the element named other gives the third. The second
    // item lacks pubDate and Img to show what absent elements become.
    const char* xml = "<rss><channel><title>feed</title>"
                      "<item><title>A</title><pubDate>d1</pubDate><ID>1</ID><Img>i1</Img></item>"
                      "<item><title>B</title><ID>2</ID></item>"
                      "<other><title>C</title><pubDate>d3</pubDate><ID>3</ID></other>"
                      "</channel></rss>";
    EXPECT_EQ(AFNewsXmlParser::newsListXmlParser(xml),
              (ns::Value { { { "title", "A" }, { "pubDate", "d1" }, { "ID", "1" } },
                           { { "title", "B" }, { "pubDate", "" }, { "ID", "2" } },
                           { { "title", "C" }, { "pubDate", "d3" }, { "ID", "3" } } }));
    ns::Value headlines = AFNewsXmlParser::toutiaoListXmlParser(xml);
    ASSERT_EQ(headlines.size(), 3u);
    // The headline record has a lower-case img key filled from the Img element, a field that the
    // plain news list leaves out.
    EXPECT_EQ(headlines[0]["img"], "i1");
    EXPECT_EQ(headlines[1]["img"], "");
}

TEST(AFNewsXmlParser, CalendarRowsCarryTheScreensKeys)
{
    const char* xml = "<root><channel><items><Time>08:30</Time><Country>美国</Country><Item>CPI</Item>"
                      "<Importance>3</Importance><LastValue>0.1</LastValue><Prediction>0.2</Prediction>"
                      "<Actual>0.3</Actual></items></channel></root>";
    EXPECT_EQ(AFNewsXmlParser::firstCalendarNewsListXmlParser(xml),
              (ns::Value { { { "Time", "08:30" }, { "Country", "美国" }, { "Item", "CPI" }, { "Importance", "3" },
                             { "LastValue", "0.1" }, { "Prediction", "0.2" }, { "Actual", "0.3" } } }));
}

TEST(AFNewsXmlParser, ArticleWithoutAuthorGivesAnEmptyAuthor)
{
    auto article = AFNewsXmlParser::newsContentXmlParser(
        "<news><NewsTime>t</NewsTime><NewsTitle>标题</NewsTitle><NewsContent><![CDATA[<p>x</p>]]></NewsContent></news>");
    ASSERT_TRUE(article);
    EXPECT_EQ(*article, (ns::Value { { "NewsTime", "t" }, { "NewsTitle", "标题" }, { "NewsContent", "<p>x</p>" },
                                     { "author", "" } }));
}

TEST(AFNewsXmlParser, EntitiesAndCharacterReferencesAreDecodedInEveryRecord)
{
    struct Case {
        const char* written;
        const char* reads;
    };
    // Pairs of the text as it stands in the XML and as it must read in the record. Decimal and
    // hexadecimal references both decode, with x or X; zero, a surrogate such as D800 or a number
    // above 10FFFF stays as written.
    const Case cases[] = {
        { "Gold &amp; Silver", "Gold & Silver" },
        { "&lt;b&gt; &quot;x&quot; &apos;y&apos;", "<b> \"x\" 'y'" },
        { "&#38;&#x26;&#X4E2D;&#25991;", "&&中文" },
        { "&#x1F600;", "\xF0\x9F\x98\x80" },
        { "&amp;amp;", "&amp;" },  // decoded once, not twice
        // Not references XML defines: kept as written.
        { "&nbsp;&copy; AT&T &amp &#; &#x; &#xZZ; &#0; &#xD800; &#x110000; &#99999999999;",
          "&nbsp;&copy; AT&T &amp &#; &#x; &#xZZ; &#0; &#xD800; &#x110000; &#99999999999;" },
        { "trailing &", "trailing &" },
        // Markup from a CDATA section keeps the entities of its own.
        { "<![CDATA[<p>a &lt; b</p>]]>", "<p>a &lt; b</p>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        std::string item = std::string("<item><title>") + c.written + "</title><pubDate>" + c.written + "</pubDate></item>";
        ns::Value list = AFNewsXmlParser::newsListXmlParser("<rss><channel>" + item + "</channel></rss>");
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]["title"], c.reads);
        EXPECT_EQ(list[0]["pubDate"], c.reads);
    }
    // The calendar rows and the article are built the same way.
    ns::Value rows = AFNewsXmlParser::firstCalendarNewsListXmlParser(
        "<r><channel><items><Country>美国&amp;加拿大</Country><Item>CPI &gt; 2%</Item></items></channel></r>");
    EXPECT_EQ(rows[0]["Country"], "美国&加拿大");
    EXPECT_EQ(rows[0]["Item"], "CPI > 2%");
    auto article = AFNewsXmlParser::newsContentXmlParser("<news><NewsTitle>A &amp; B</NewsTitle><author>&#x5F20;</author></news>");
    ASSERT_TRUE(article);
    EXPECT_EQ((*article)["NewsTitle"], "A & B");
    EXPECT_EQ((*article)["author"], "张");
}

TEST(AFNewsXmlParser, GarbageGivesEmptyResultsNotACrash)
{
    // Created before the first parse so that the message checked at the end is caught.
    ns::LogCapture log;
    // The last input holds bytes that are not valid UTF-8, before and inside an element; whatever
    // article comes from it must still pass through dump without an exception.
    for (const char* bad : { "", "plain text", "<", "<rss><channel>", "\xff\xfe<a>\xc3</a>" }) {
        EXPECT_EQ(AFNewsXmlParser::newsListXmlParser(bad), ns::Value::array()) << bad;
        EXPECT_EQ(AFNewsXmlParser::firstCalendarNewsListXmlParser(bad), ns::Value::array()) << bad;
        // Where a root element was found, every text is valid UTF-8.
        if (auto article = AFNewsXmlParser::newsContentXmlParser(bad)) {
            EXPECT_NO_THROW(article->dump()) << bad;
        }
    }
    EXPECT_EQ(AFNewsXmlParser::newsContentXmlParser(""), std::nullopt);
    EXPECT_TRUE(log.contains("news xml parse error"));
}
