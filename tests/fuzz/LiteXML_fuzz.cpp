#include "AFLib/libs/xml/LiteXML.h"
#include "tests/fuzz/FuzzTarget.h"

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

BRENMOOR_FUZZ_TARGET(LiteXML)
{
    LiteXML document;
    document.decodeData(std::span<const std::uint8_t>(data, size));
    walk(document.rootXMLElement());
    return 0;
}
