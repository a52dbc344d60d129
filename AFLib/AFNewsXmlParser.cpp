#include "AFLib/AFNewsXmlParser.h"

#include "AFLib/libs/xml/LiteXML.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace {

using Fields = std::initializer_list<std::pair<const char*, const char*>>;  // key, child element

void appendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The character a reference names ("amp", "#38", "#x26"), or 0 when it is
// not one XML defines.
char32_t referencedCharacter(std::string_view name)
{
    static constexpr std::pair<std::string_view, char32_t> kPredefined[] = {
        { "amp", U'&' }, { "lt", U'<' }, { "gt", U'>' }, { "quot", U'"' }, { "apos", U'\'' },
    };
    for (const auto& [entity, character] : kPredefined) {
        if (name == entity)
            return character;
    }
    if (name.size() < 2 || name[0] != '#')
        return 0;
    bool hex = name[1] == 'x' || name[1] == 'X';
    std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8)
        return 0;
    char32_t code = 0;
    for (char c : digits) {
        int digit = c >= '0' && c <= '9' ? c - '0'
                    : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                  : -1;
        if (digit < 0)
            return 0;
        code = code * (hex ? 16 : 10) + static_cast<char32_t>(digit);
    }
    bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF)
                   || (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
    return allowed ? code : 0;
}

// The text with the five predefined entities and the character references
// decoded (the parser keeps them as written). Anything else, such as an
// HTML entity or a reference without its ";", stays as written. A text with
// a literal "<" came from a CDATA section, where nothing is a reference, so
// markup meant for the article page keeps its own entities.
std::string decodedText(std::string_view text)
{
    if (text.find('&') == std::string_view::npos || text.find('<') != std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t semicolon = text[i] == '&' ? text.find(';', i + 1) : std::string_view::npos;
        char32_t character = 0;
        if (semicolon != std::string_view::npos && semicolon - i <= 12)
            character = referencedCharacter(text.substr(i + 1, semicolon - i - 1));
        if (character != 0) {
            appendUtf8(out, character);
            i = semicolon + 1;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// A dictionary of the texts of the element's named children.
ns::Value record(const LiteXMLElement* element, Fields fields)
{
    ns::Value item = ns::Value::object();
    for (const auto& [key, child] : fields)
        item[key] = ns::sanitizedUtf8(decodedText(LiteXML::textForElement(LiteXML::childElementNamed(child, element))));
    return item;
}

// Parses the document, logging why when it cannot.
std::optional<LiteXML> parse(std::string_view xml)
{
    ns::Error error;
    LiteXML document = LiteXML::newLiteXMLWithXMLString(xml, &error);
    if (error.code() != 0 || !document.rootXMLElement()) {
        ns::logf("news xml parse error: %@", error.localizedDescription());
        return std::nullopt;
    }
    return document;
}

// root/channel/<first> and every later sibling, whatever its name.
ns::Value list(std::string_view xml, const char* first, Fields fields)
{
    ns::Value items = ns::Value::array();
    auto document = parse(xml);
    if (!document)
        return items;
    const LiteXMLElement* channel = LiteXML::childElementNamed("channel", document->rootXMLElement());
    for (const LiteXMLElement* e = LiteXML::childElementNamed(first, channel); e; e = e->nextSibling)
        items.push_back(record(e, fields));
    return items;
}

}  // namespace

ns::Value AFNewsXmlParser::newsListXmlParser(std::string_view xml)
{
    return list(xml, "item", { { "title", "title" }, { "pubDate", "pubDate" }, { "ID", "ID" } });
}

ns::Value AFNewsXmlParser::toutiaoListXmlParser(std::string_view xml)
{
    return list(xml, "item", { { "title", "title" }, { "pubDate", "pubDate" }, { "ID", "ID" }, { "img", "Img" } });
}

ns::Value AFNewsXmlParser::firstCalendarNewsListXmlParser(std::string_view xml)
{
    return list(xml, "items",
                { { "Time", "Time" }, { "Country", "Country" }, { "Item", "Item" }, { "Importance", "Importance" },
                  { "LastValue", "LastValue" }, { "Prediction", "Prediction" }, { "Actual", "Actual" } });
}

std::optional<ns::Value> AFNewsXmlParser::newsContentXmlParser(std::string_view xml)
{
    auto document = parse(xml);
    if (!document)
        return std::nullopt;
    return record(document->rootXMLElement(), { { "NewsTime", "NewsTime" }, { "NewsTitle", "NewsTitle" },
                                                { "NewsContent", "NewsContent" }, { "author", "author" } });
}
