// The in-place XML tokenizer against a widely used DOM parser, on news-feed
// shaped documents of 1 MB and 10 MB. Both copy the input once, build a tree
// and walk every item's title; the other parser also decodes entities.
#include "AFLib/libs/xml/LiteXML.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <string>

namespace {

// Size is tested before each item is added, so the result passes `bytes` by up to one item plus
// the closing tags.
std::string feed(std::size_t bytes)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\"><channel><title>News</title>\n";
    for (int i = 0; xml.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        // Items mix both attribute quote styles, an entity and a CDATA section holding markup,
        // which the parser must not read as child elements.
        xml += "<item id=\"" + n + "\" kind='flash'>\n  <title>Gold &amp; silver move " + n + "</title>\n"
               "  <pubDate>2024-05-01 09:30:00</pubDate>\n  <ID>" + n + "</ID>\n"
               "  <description><![CDATA[<p>Prices <b>rose</b> in early trade.</p>]]></description>\n</item>\n";
    }
    return xml + "</channel></rss>\n";
}

void BM_LiteXML(benchmark::State& state)
{
    // The feed is built outside the timed loop, so only parsing, walking and teardown of the tree
    // are measured.
    const std::string xml = feed(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        LiteXML doc = LiteXML::newLiteXMLWithXMLString(xml);
        std::size_t titles = 0;
        // The path starts below the root element, so "rss" is left out here, while the pugixml
        // walk begins at the document and names it.
        LiteXML::iterateElementsForQuery("channel.item", doc.rootXMLElement(), [&](const LiteXMLElement* item) {
            titles += LiteXML::textForElement(LiteXML::childElementNamed("title", item)).size();
        });
        // Without this the compiler could drop the unused sum and the walk that produces it.
        benchmark::DoNotOptimize(titles);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xml.size()));
}

void BM_Pugixml(benchmark::State& state)
{
    const std::string xml = feed(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        pugi::xml_document doc;
        doc.load_buffer(xml.data(), xml.size());
        std::size_t titles = 0;
        // Decoding turns "&amp;" into one character instead of five, so this sum may differ from
        // the other benchmark's on the same feed.
        for (pugi::xml_node item : doc.child("rss").child("channel").children("item"))
            titles += std::string(item.child("title").text().get()).size();
        benchmark::DoNotOptimize(titles);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xml.size()));
}

// Each Arg reaches the function as state.range(0): 1,048,576 and 10,485,760 bytes.
BENCHMARK(BM_LiteXML)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pugixml)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
