/*
 * Parses small documents, mostly written inline, and checks the resulting tree through its element
 * links and through LiteXML's static queries. A document comes from a string, raw bytes or a
 * resource file; queries then start at its root element and report trouble through an optional
 * error argument. The parser is lenient: unclosed or mismatched markup still gives a tree, and a
 * document that ends up without a root reports a code. Tests keep the document in a local variable
 * for as long as they use its elements.
 */
#include "AFLib/libs/xml/LiteXML.h"

#include "AFLib/libs/xml/LiteXML_Compression.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Names of the direct children in document order. A null parent gives an empty list, so a document
// without a root fails the comparison instead of crashing the test.
std::vector<std::string> childNames(const LiteXMLElement* parent)
{
    std::vector<std::string> names;
    for (const LiteXMLElement* e = parent ? parent->firstChild : nullptr; e; e = e->nextSibling)
        names.push_back(LiteXML::elementName(e));
    return names;
}

TEST(LiteXML, ParsesAttributesOfBothQuotesAndSelfClosingChild)
{
    ns::Error error;
    LiteXML doc = LiteXML::newLiteXMLWithXMLString(
        R"(<?xml version="1.0"?><a first='say "hi"' second="it's">hi<b/>there</a>)", &error);
    const LiteXMLElement* root = doc.rootXMLElement();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(error.code(), 0);
    EXPECT_EQ(LiteXML::elementName(root), "a");

    std::vector<std::pair<std::string, std::string>> attributes;
    // A value ends only at the kind of quote that opened it, so the other kind stays inside as
    // plain text.
    LiteXML::iterateAttributesOfElement(root, [&](const LiteXMLAttribute*, const std::string& n, const std::string& v) {
        attributes.emplace_back(n, v);
    });
    EXPECT_EQ(attributes, (std::vector<std::pair<std::string, std::string>> { { "first", "say \"hi\"" }, { "second", "it's" } }));

    // The root has a child, so it has no text; the self-closing child has none.
    EXPECT_EQ(root->text, nullptr);
    EXPECT_EQ(childNames(root), std::vector<std::string> { "b" });
    EXPECT_EQ(root->firstChild->text, nullptr);
    EXPECT_EQ(root->firstChild->firstChild, nullptr);
    EXPECT_EQ(root->firstChild->parentElement, root);
}

TEST(LiteXML, TextsKeepCDataContentCommentsAndEntitiesAsWritten)
{
    LiteXML doc = LiteXML::newLiteXMLWithXMLString(
        "<r>"
        "<cdata>  before <![CDATA[<b>&x</b>]]> middle <![CDATA[]]>]]> after  </cdata>"
        "<comment>x<!-- note -->y</comment>"
        "<entity v=\"&amp;&#x4E2D;\">&lt;tag&gt; &amp; more</entity>"
        "<attr v='a<![CDATA[>\"']]>b'/>"
        "<blank>\r\n\t </blank>"
        "</r>");
    const LiteXMLElement* root = doc.rootXMLElement();
    auto textOf = [&](const char* name) { return LiteXML::textForElement(LiteXML::childElementNamed(name, root)); };
    // Outer blanks are trimmed, inner ones kept, and the CDATA markers vanish. In the second
    // section the first "]]>" closes it at once, so the next "]]>" is ordinary text and survives.
    EXPECT_EQ(textOf("cdata"), "before <b>&x</b> middle ]]> after");
    EXPECT_EQ(textOf("comment"), "x<!-- note -->y");
    // Entities are not decoded, in texts or in attribute values; a caller that wants "<" must
    // convert "&lt;" itself.
    EXPECT_EQ(textOf("entity"), "&lt;tag&gt; &amp; more");
    EXPECT_EQ(LiteXML::valueOfAttributeNamed("v", LiteXML::childElementNamed("entity", root)), "&amp;&#x4E2D;");
    // The single quote inside the CDATA section does not end the value, although the value was
    // opened with one.
    EXPECT_EQ(LiteXML::valueOfAttributeNamed("v", LiteXML::childElementNamed("attr", root)), "a>\"'b");

    ns::Error error;
    // Blanks alone trim down to an empty text. The string cannot show that the element had no
    // text; only the error code does.
    EXPECT_EQ(textOf("blank"), "");
    LiteXML::textForElement(LiteXML::childElementNamed("blank", root), &error);
    EXPECT_EQ(error.code(), LiteXML::ElementTextIsNil);
}

TEST(LiteXML, TabsAndLineBreaksEndElementNames)
{
    // If a tab or line break did not end the name, "item" would match neither element and the list
    // would stay empty.
    LiteXML doc = LiteXML::newLiteXMLWithXMLString("<r>\r\n<item\tid=\"1\">one</item>\r\n<item\r\n  id=\"2\"/></r>");
    std::vector<std::string> ids;
    LiteXML::iterateElementsForQuery("item", doc.rootXMLElement(), [&](const LiteXMLElement* e) {
        // The "-" stands for a missing id, so an element whose attribute was lost still appears in
        // the comparison.
        ids.push_back(LiteXML::valueOfAttributeNamed("id", e).value_or("-"));
    });
    EXPECT_EQ(ids, (std::vector<std::string> { "1", "2" }));
}

TEST(LiteXML, DocumentsWithoutRootReportTheirCode)
{
    struct Case {
        const char* xml;
        long code;
    };
    // Only empty input counts as no data. A prolog with a comment, or text without any tag, is
    // read but yields no root.
    for (const Case& c : { Case { "", LiteXML::DataIsNil },
                           Case { "<?xml version=\"1.0\"?><!-- only a comment -->", LiteXML::DecodeFailure },
                           Case { "-100", LiteXML::DecodeFailure } }) {
        ns::Error error;
        LiteXML doc = LiteXML::newLiteXMLWithXMLString(c.xml, &error);
        // A document object is returned even on failure; its null root is the sign.
        EXPECT_EQ(doc.rootXMLElement(), nullptr) << c.xml;
        EXPECT_EQ(error.domain(), LiteXML::kErrorDomain);
        EXPECT_EQ(error.code(), c.code) << c.xml;
        EXPECT_EQ(error.localizedDescription(), LiteXML::errorTextForCode(c.code));
    }
}

TEST(LiteXML, ManyElementsAndAttributesSpanSeveralBlocks)
{
    std::string xml = "<list>";
    // Makes 250 elements and 500 attributes. The number serves as both text and attribute, so a
    // record that is lost, overwritten or out of order shows up at its own index.
    for (int i = 0; i < 250; ++i)
        xml += "<item n=\"" + std::to_string(i) + "\" m='x'>" + std::to_string(i) + "</item>";
    xml += "</list>";
    LiteXML doc = LiteXML::newLiteXMLWithXMLString(xml);

    int expected = 0;
    LiteXML::iterateElementsForQuery("item", doc.rootXMLElement(), [&](const LiteXMLElement* e) {
        EXPECT_EQ(LiteXML::textForElement(e), std::to_string(expected));
        EXPECT_EQ(LiteXML::valueOfAttributeNamed("n", e), std::to_string(expected));
        ++expected;
    });
    // Without this count the test would pass even if the query found nothing.
    EXPECT_EQ(expected, 250);
    // After parsing, currentChild is the last child added, number 249, so the one before it is
    // 248. Its first attribute is "n", in the order written.
    EXPECT_EQ(doc.rootXMLElement()->currentChild->previousSibling->firstAttribute->value, std::string("248"));
}

// Each input ends inside a construct; the tokenizer must stop at the buffer's
// end (AddressSanitizer catches a read past it) and keep what it built.
TEST(LiteXML, UnterminatedConstructsDoNotReadPastTheBuffer)
{
    const char* inputs[] = {
        "<a><!-- never closed",
        "<a><!--",
        "<a>text<![CDATA[ never closed",
        "<a><![CDATA[one]]>two<![CDATA[ never closed",
        "<a><![CDATA[x]]>",
        "<a><?pi never closed",
        "<a><!DOCTYPE",
        "<a b='never closed",
        "<a b=\"value\" c=",
        "<a b='<![CDATA[ never closed",
        "<a><b",
        "<a",
        "<",
        "<a></",
    };
    for (const char* input : inputs) {
        std::string text(input);
        std::vector<std::uint8_t> exact(text.begin(), text.end());  // no terminator of its own
        ns::Error error;
        LiteXML doc = LiteXML::newLiteXMLWithXMLData(exact, &error);
        // Either outcome is allowed for an input, but root and code must agree: a root goes with
        // 0, no root with DecodeFailure.
        if (doc.rootXMLElement())
            EXPECT_EQ(error.code(), 0) << input;
        else
            EXPECT_EQ(error.code(), LiteXML::DecodeFailure) << input;
        // Visits the half-built children and reads their texts, so that a bad pointer left in the
        // tree is touched as well. A null root is accepted and visits nothing.
        LiteXML::iterateElementsForQuery("*", doc.rootXMLElement(), [](const LiteXMLElement* e) {
            LiteXML::textForElement(e);
        });
    }
    // An unclosed CDATA section leaves the text it started in place.
    LiteXML doc = LiteXML::newLiteXMLWithXMLString("<a><b>kept</b><![CDATA[ open");
    EXPECT_EQ(LiteXML::textForElement(LiteXML::childElementNamed("b", doc.rootXMLElement())), "kept");
}

TEST(LiteXML, MismatchedClosingTagsAndZeroBytesAreTolerated)
{
    // A closing tag ends the open element whatever its name: "</c>" closes b, which makes d a
    // sibling of b and not its child.
    LiteXML doc = LiteXML::newLiteXMLWithXMLString("<a><b>one</c><d>two</d></a>");
    EXPECT_EQ(childNames(doc.rootXMLElement()), (std::vector<std::string> { "b", "d" }));

    // The length is passed because a string built from the literal alone would stop at the zero
    // byte. The 20 bytes are 11 before the zero, the zero itself and 8 after it.
    std::string withZero("<a><b>x</b>\0<c/></a>", 20);
    LiteXML cut = LiteXML::newLiteXMLWithXMLString(withZero);
    // Parsing ends at the zero byte, so c is never seen, and the elements left open still form a
    // tree.
    EXPECT_EQ(childNames(cut.rootXMLElement()), std::vector<std::string> { "b" });
}

TEST(LiteXML, QueriesAnswerEmptyAndSetCodesForMissingRecords)
{
    LiteXML doc = LiteXML::newLiteXMLWithXMLString("<r k=\"\"><x/><y/><x/></r>");
    const LiteXMLElement* root = doc.rootXMLElement();

    struct Case {
        const char* what;
        // The call checks its own result, and the loop below checks the code it left behind.
        std::function<void(ns::ErrorOut)> call;
        long code;
    };
    // An attribute that is present but empty gives "" with NoError, while a missing one gives
    // nullopt with AttributeNotFound. The missing sibling case starts at the last x: y stands
    // before it, and the search only goes forward.
    const Case cases[] = {
        { "name of null", [](ns::ErrorOut e) { EXPECT_EQ(LiteXML::elementName(nullptr, e), ""); }, LiteXML::ElementIsNil },
        { "text of null", [](ns::ErrorOut e) { EXPECT_EQ(LiteXML::textForElement(nullptr, e), ""); }, LiteXML::ElementIsNil },
        { "attribute of null", [](ns::ErrorOut e) { EXPECT_EQ(LiteXML::attributeValue(nullptr, e), ""); }, LiteXML::AttributeIsNil },
        { "attribute name of null", [](ns::ErrorOut e) { EXPECT_EQ(LiteXML::attributeName(nullptr, e), ""); }, LiteXML::AttributeIsNil },
        { "value on null", [](ns::ErrorOut e) { EXPECT_EQ(LiteXML::valueOfAttributeNamed("k", nullptr, e), std::nullopt); }, LiteXML::ElementIsNil },
        { "missing value", [&](ns::ErrorOut e) { EXPECT_EQ(LiteXML::valueOfAttributeNamed("q", root, e), std::nullopt); }, LiteXML::AttributeNotFound },
        { "empty value", [&](ns::ErrorOut e) { EXPECT_EQ(LiteXML::valueOfAttributeNamed("k", root, e), ""); }, LiteXML::NoError },
        { "child of null", [](ns::ErrorOut e) { EXPECT_EQ(LiteXML::childElementNamed("x", nullptr, e), nullptr); }, LiteXML::ElementIsNil },
        { "missing child", [&](ns::ErrorOut e) { EXPECT_EQ(LiteXML::childElementNamed("z", root, e), nullptr); }, LiteXML::ElementNotFound },
        { "sibling of null", [](ns::ErrorOut e) { EXPECT_EQ(LiteXML::nextSiblingNamed("x", nullptr, e), nullptr); }, LiteXML::ElementIsNil },
        { "missing sibling", [&](ns::ErrorOut e) { EXPECT_EQ(LiteXML::nextSiblingNamed("y", root->currentChild, e), nullptr); }, LiteXML::ElementNotFound },
    };
    for (const Case& c : cases) {
        // A new error for each case, so a code left by the previous one cannot pass for this
        // one's.
        ns::Error error;
        c.call(&error);
        EXPECT_EQ(error.code(), c.code) << c.what;
    }
    // The search begins after the given element: from the first x it passes y and stops at the
    // second x.
    EXPECT_EQ(LiteXML::nextSiblingNamed("x", root->firstChild), root->currentChild);
    EXPECT_EQ(LiteXML::errorTextForCode(99), "No Error Description!");
}

TEST(LiteXML, QueriesWalkDottedPathsWithWildcards)
{
    LiteXML doc = LiteXML::newLiteXMLWithXMLString(
        "<rss><channel><title>T</title>"
        "<item><title>a</title><id>1</id></item><note/><item><title>b</title></item>"
        "</channel><channel><item><title>c</title></item></channel></rss>");
    auto collect = [&](const char* query) {
        std::vector<std::string> found;
        LiteXML::iterateElementsForQuery(query, doc.rootXMLElement(), [&](const LiteXMLElement* e) {
            found.push_back(LiteXML::elementName(e) + "=" + LiteXML::textForElement(e));
        });
        return found;
    };
    using List = std::vector<std::string>;
    // A plain name before the last step takes only the first match, so the path goes through the
    // first channel and its first item. Title "b" in the second item is not reached.
    EXPECT_EQ(collect("channel.item.title"), List { "title=a" });
    // The last step visits all matching siblings, here both items of the first channel. Their text
    // is empty because they have children.
    EXPECT_EQ(collect("channel.item"), (List { "item=", "item=" }));
    // A wildcard on the way tries every channel, but "item" still takes the first one in each,
    // which gives a and c without b.
    EXPECT_EQ(collect("*.item.title"), (List { "title=a", "title=c" }));
    // As the last step the wildcard visits every child whatever its name.
    EXPECT_EQ(collect("channel.*"), (List { "title=T", "item=", "note=", "item=" }));
    EXPECT_EQ(collect("channel.missing"), List {});
    int calls = 0;
    LiteXML::iterateElementsForQuery("a.b", nullptr, [&](const LiteXMLElement*) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(LiteXML, ResourceFilesAreFoundAndInflated)
{
    // BRENMOOR_HOME must be set when the test runs, because a path cannot be built from the null
    // that getenv gives otherwise.
    std::filesystem::path folder = std::filesystem::path(std::getenv("BRENMOOR_HOME")) / "resources";
    std::filesystem::create_directories(folder);
    // Points the resource lookup at the folder. It must come before the load and stays set for the
    // rest of the process.
    setenv("BRENMOOR_RESOURCES", folder.c_str(), 1);
    std::string xml = "<feed><entry>zipped</entry></feed>";
    auto zipped = LiteXML_Compression::gzipDeflate({ reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size() });
    ASSERT_TRUE(zipped);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read below.
    std::ofstream(folder / "feed.xml.gz", std::ios::binary).write(reinterpret_cast<const char*>(zipped->data()), zipped->size());

    ns::Error error;
    // The name carries its whole extension here; the other overload, used below, takes name and
    // extension apart.
    LiteXML doc = LiteXML::newLiteXMLWithXMLFile("feed.xml.gz", &error);
    EXPECT_EQ(error.code(), 0);
    EXPECT_EQ(LiteXML::textForElement(LiteXML::childElementNamed("entry", doc.rootXMLElement())), "zipped");

    LiteXML missing = LiteXML::newLiteXMLWithXMLFile("absent", "xml", &error);
    EXPECT_EQ(missing.rootXMLElement(), nullptr);
    EXPECT_EQ(error.code(), LiteXML::FileNotFoundInBundle);
    // The error names the file as asked for, name and extension joined with a dot, and not a full
    // path.
    EXPECT_EQ(ns::stringForKey(error.userInfo(), ns::Error::kFilePathKey), "absent.xml");
}

}  // namespace
