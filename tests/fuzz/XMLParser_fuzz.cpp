/*
 * Parses each fuzz input twice, first with namespace processing and prefix reporting both off,
 * then with both on, while one delegate adds up the sizes of what it is handed. Nothing checks the
 * total, so an input fails only by crashing, hanging or tripping a sanitizer.
 */
#include "platform/foundation/XMLParser.h"
#include "tests/fuzz/FuzzTarget.h"

#include <memory>
#include <string>

namespace {

// Touches every argument the parser hands out.
class Sink : public ns::XMLParser::Delegate {
public:
    void didStartElement(ns::XMLParser&, const std::string& name, const std::string& uri, const std::string& qname,
                         const ns::XMLParser::Attributes& attributes) override
    {
        total += name.size() + uri.size() + qname.size() + attributes.size();
    }
    void foundCharacters(ns::XMLParser&, const std::string& text) override { total += text.size(); }
    void foundCDATA(ns::XMLParser&, const ns::Data& block) override { total += block.size(); }
    std::size_t total { 0 };
};

}  // namespace

BRENMOOR_FUZZ_TARGET(XMLParser)
{
    auto sink = std::make_shared<Sink>();
    for (bool namespaces : { false, true }) {
        // Built from pointer and length because the input may hold zero bytes and need not end in
        // one.
        auto parser = ns::XMLParser::withData(std::string(reinterpret_cast<const char*>(data), size));
        parser->setDelegate(sink);
        parser->setShouldProcessNamespaces(namespaces);
        parser->setShouldReportNamespacePrefixes(namespaces);
        parser->parse();
    }
    return 0;
}
