#include "AFLib/libs/xml/LiteXML.h"

#include <span>

namespace {

// Walks every element and attribute so that a broken record shows up here.
void walk(const LiteXMLElement* element)
{
    for (; element; element = LiteXML::nextSiblingNamed({}, element)) {
        (void)LiteXML::elementName(element);
        (void)LiteXML::textForElement(element);
        LiteXML::iterateAttributesOfElement(element, [](const LiteXMLAttribute*, const std::string&, const std::string&) {});
        walk(LiteXML::childElementNamed({}, element));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    LiteXML document;
    document.decodeData(std::span<const std::uint8_t>(data, size));
    walk(document.rootXMLElement());
    return 0;
}
