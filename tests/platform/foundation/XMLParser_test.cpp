/*
 * Feeds small documents to XMLParser and compares the order of its delegate callbacks with an
 * expected list of lines. Recorder turns each callback into one line, and run() wires it to a
 * parser, parses and hands it back for inspection. Failures are checked through the last event and
 * the stored error. The final tests build their parsers by hand, because they abort from a
 * callback or drop the delegate or the parser itself.
 */
#include "platform/foundation/XMLParser.h"

#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

using ns::XMLParser;

namespace {

// Records every callback as a line; pieces of one text are joined.
class Recorder : public XMLParser::Delegate {
public:
    void didStartDocument(XMLParser&) override { add("start-document"); }
    void didEndDocument(XMLParser&) override { add("end-document"); }
    void didStartElement(XMLParser& parser, const std::string& name, const std::string& uri, const std::string& qualified,
                         const XMLParser::Attributes& attributes) override
    {
        // The namespace part appears only when a URI was passed: a:x bound to urn:a is written as
        // "<x {urn:a} a:x", and without a URI just the name follows the bracket.
        std::string line = "<" + name + (uri.empty() ? "" : " {" + uri + "} " + qualified);
        for (const auto& [key, value] : attributes)
            line += " " + key + "=" + value;
        add(line + ">");
        // The element is recorded before the abort, so it is the last line in the list.
        if (name == abortAt)
            parser.abortParsing();
    }
    void didEndElement(XMLParser&, const std::string& name, const std::string&, const std::string&) override
    {
        add("</" + name + ">");
    }
    void didStartMappingPrefix(XMLParser&, const std::string& prefix, const std::string& uri) override
    {
        add("map " + prefix + "=" + uri);
    }
    void didEndMappingPrefix(XMLParser&, const std::string& prefix) override { add("unmap " + prefix); }
    void foundCharacters(XMLParser&, const std::string& text) override
    {
        // Joining the pieces hides how many arrived, so they are counted, and each is checked
        // alone before it is appended.
        ++textPieces;
        allPiecesValid = allPiecesValid && ns::isValidUtf8(text);
        if (!events.empty() && events.back().starts_with("text "))
            events.back() += text;
        else
            add("text " + text);
    }
    void foundCDATA(XMLParser&, const ns::Data& block) override { add("cdata " + std::string(block.begin(), block.end())); }
    // No space is added here; the one in "comment head " comes from the comment itself.
    void foundComment(XMLParser&, const std::string& comment) override { add("comment" + comment); }
    void parseErrorOccurred(XMLParser& parser, const ns::Error& e) override
    {
        add("error");
        error = e;
    }

    void add(std::string line) { events.push_back(std::move(line)); }

    std::vector<std::string> events;
    std::string abortAt;
    ns::Error error;
    int textPieces { 0 };
    bool allPiecesValid { true };
};

std::shared_ptr<Recorder> run(const std::string& xml, bool expected, bool namespaces = false)
{
    auto recorder = std::make_shared<Recorder>();
    auto parser = XMLParser::withData(xml);
    parser->setDelegate(recorder);
    // One flag sets both switches, so the tests see namespaces either fully processed or left as
    // plain attributes.
    parser->setShouldProcessNamespaces(namespaces);
    parser->setShouldReportNamespacePrefixes(namespaces);
    EXPECT_EQ(parser->parse(), expected) << parser->parserError().debugDescription();
    return recorder;
}

using Events = std::vector<std::string>;

}  // namespace

TEST(XMLParser, ReportsElementsAttributesTextCDATAAndComments)
{
    auto recorder = run("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- head -->\n"
                        "<list kind=\"news\" id=\"7\"><item a=\"1\">Tom &amp; Jerry &#x4E2D;</item>"
                        "<code><![CDATA[<b>x</b>]]></code><empty/></list>",
                        true);
    // Attributes come out in key order, id before kind, although the document has them the other
    // way round. Both references are decoded into the surrounding text, the line breaks before the
    // root are not reported, and an empty element still gives a start and an end.
    EXPECT_EQ(recorder->events, (Events { "start-document", "comment head ", "<list id=7 kind=news>", "<item a=1>",
                                          "text Tom & Jerry 中", "</item>", "<code>", "cdata <b>x</b>", "</code>", "<empty>",
                                          "</empty>", "</list>", "end-document" }));
}

TEST(XMLParser, LongTextArrivesInPiecesOfWholeCharacters)
{
    std::string text;
    for (int i = 0; i < 40'000; ++i)
        text += "中";
    auto recorder = run("<a>" + text + "</a>", true);
    // Index 2 follows the document start and the opening tag. The text is 40,000 characters of
    // three bytes, 120,000 bytes in all.
    EXPECT_EQ(recorder->events.at(2), "text " + text);
    EXPECT_GT(recorder->textPieces, 1);
    // A cut inside one of the three-byte characters would leave a piece that is not valid UTF-8.
    EXPECT_TRUE(recorder->allPiecesValid);
}

TEST(XMLParser, NamespacesWhenAskedFor)
{
    const std::string xml = "<r xmlns:a=\"urn:a\"><a:x a:k=\"v\"/></r>";
    // The mapping is announced before the element that declares it and withdrawn after that
    // element ends.
    EXPECT_EQ(run(xml, true, true)->events, (Events { "start-document", "map a=urn:a", "<r>", "<x {urn:a} a:x a:k=v>",
                                                     "</x>", "</r>", "unmap a", "end-document" }));
    // Without processing, the declaration is an ordinary attribute and names keep their prefix.
    EXPECT_EQ(run(xml, true, false)->events,
              (Events { "start-document", "<r xmlns:a=urn:a>", "<a:x a:k=v>", "</a:x>", "</r>", "end-document" }));
}

TEST(XMLParser, MalformedDocumentReportsWhere)
{
    auto recorder = run("<a>\n  <b></a>", false);
    // The error has to be the last event, so no document end may follow it.
    EXPECT_EQ(recorder->events.back(), "error");
    EXPECT_EQ(recorder->error.domain(), XMLParser::kErrorDomain);
    EXPECT_EQ(recorder->error.userInfo()["lineNumber"], 2);
    EXPECT_EQ(recorder->error.userInfo()["columnNumber"], 8);
    EXPECT_NE(recorder->error.localizedDescription().find("line 2, column 8"), std::string::npos);

    // In order: no content, an unclosed root, a second root, a repeated attribute and an
    // undeclared entity.
    for (const char* bad : { "", "<a>", "<a></a><b/>", "<a x='1' x='2'/>", "<a>&nope;</a>" })
        EXPECT_EQ(run(bad, false)->events.back(), "error") << bad;
}

TEST(XMLParser, EntityDeclarationsAreRefusedBeforeExpansion)
{
    // Each level multiplies by ten: c holds ten b, each b ten a, each a ten letters, so one
    // reference would expand to 1000 characters.
    const char* laughs = "<!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><l>&c;</l>";
    const char* external = "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><x>&e;</x>";
    for (const char* xml : { laughs, external }) {
        auto recorder = run(xml, false);
        // Without any element event, the list shows that parsing ended in the DOCTYPE, before the
        // reference in the root was reached.
        EXPECT_EQ(recorder->events, (Events { "start-document", "error" }));
        EXPECT_EQ(recorder->error.code(), XMLParser::kEntityDeclarationError);
    }
}

TEST(XMLParser, AbortFromACallbackStopsAtOnce)
{
    auto recorder = std::make_shared<Recorder>();
    recorder->abortAt = "b";
    auto parser = XMLParser::withData(std::string("<a><b/><c/></a>"));
    parser->setDelegate(recorder);
    EXPECT_FALSE(parser->parse());
    EXPECT_EQ(parser->parserError().code(), XMLParser::kDelegateAbortedError);
    // Neither the end of b nor an error event follows: an abort is told through the return value
    // and parserError(), not through the delegate.
    EXPECT_EQ(recorder->events, (Events { "start-document", "<a>", "<b>" }));
}

TEST(XMLParser, GoneDelegatesAndDroppedParsersAreSafe)
{
    auto recorder = std::make_shared<Recorder>();
    auto parser = XMLParser::withData(std::string("<a>text</a>"));
    parser->setDelegate(recorder);
    // The test gives up its reference before parsing, and parse() must still succeed with nobody
    // to call.
    recorder.reset();
    EXPECT_TRUE(parser->parse());

    // A screen may let go of its parser from a callback.
    struct Dropper : XMLParser::Delegate {
        // The start of a releases the parser while its parse() is still running; for b the pointer
        // is already empty and the reset does nothing.
        void didStartElement(XMLParser&, const std::string&, const std::string&, const std::string&,
                             const XMLParser::Attributes&) override { owner.reset(); }
        std::shared_ptr<XMLParser> owner;
    };
    auto dropper = std::make_shared<Dropper>();
    dropper->owner = XMLParser::withData(std::string("<a><b/></a>"));
    dropper->owner->setDelegate(dropper);
    // A second shared_ptr here would keep the parser alive and defeat the test. The raw pointer is
    // good for this one call and must not be used after it.
    XMLParser* unowned = dropper->owner.get();  // no reference but the delegate's
    // parse() has to keep its own object alive until it returns, although the last outside
    // reference goes during the first callback.
    EXPECT_TRUE(unowned->parse());
    EXPECT_FALSE(dropper->owner);
}
