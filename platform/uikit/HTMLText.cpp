/*
 * Turns an HTML page into a flat list of blocks: title, headings, paragraphs and images, in
 * reading order. libxml2 builds the tree, Walker goes through it depth first, and Collector
 * squeezes the white space of the text it meets. Entering or leaving an element that breaks the
 * line closes the block collected so far; other elements, such as links or bold text, let their
 * text run on in the same block.
 */
#include "platform/uikit/HTMLText.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>

namespace ui {

namespace {

// Frees the whole tree with its nodes, so the blocks hold copies of the text and no pointers into
// it.
struct DocumentFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// The comparison is case-sensitive, which suffices because libxml2's HTML parser gives known tags
// in lower case. A node without a name matches nothing.
bool named(const xmlNode* node, std::initializer_list<const char*> names)
{
    const char* name = reinterpret_cast<const char*>(node->name);
    return name && std::any_of(names.begin(), names.end(), [name](const char* n) { return std::strcmp(name, n) == 0; });
}

// Nothing beneath these elements is read. The head is among them, so its title has to be fetched
// before this test.
bool skipped(const xmlNode* node)
{
    return named(node, { "script", "style", "noscript", "template", "iframe", "object", "embed", "svg", "head" });
}

bool isHeading(const xmlNode* node) { return named(node, { "h1", "h2", "h3", "h4", "h5", "h6" }); }

// Elements that start a new line of text.
bool breaksLine(const xmlNode* node)
{
    return isHeading(node)
        || named(node, { "p", "div", "br", "li", "tr", "section", "article", "blockquote", "table", "ul", "ol",
               "header", "footer", "pre", "hr", "center", "dd", "dt", "form" });
}

std::string attribute(const xmlNode* node, const char* name)
{
    // xmlGetProp returns a copy that the caller must free, or null when the attribute is missing,
    // which gives an empty string here.
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return {};
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

// Collects text with runs of white space (no-break spaces included) as one
// blank, and no blank at either end.
class Collector {
public:
    // A blank is only noted, and written when a visible character follows: "  a \n b " becomes "a
    // b". The note outlasts the call, so "a " and "b" from two neighbouring nodes also give "a b".
    void append(std::string_view text)
    {
        for (std::size_t i = 0; i < text.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
            // A no-break space is the two bytes C2 A0 in UTF-8; the second is skipped here so that
            // it does not end up in the text.
            if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA0) {
                space = true;
                ++i;
            }
            if (space) {
                m_pendingSpace = !m_text.empty();
                continue;
            }
            if (m_pendingSpace)
                m_text += ' ';
            m_pendingSpace = false;
            m_text += char(c);
        }
    }
    std::string take()
    {
        // A blank still waiting belongs to the end of this block; kept, it could lead to a blank
        // in the next one.
        m_pendingSpace = false;
        return std::exchange(m_text, {});
    }
    bool empty() const { return m_text.empty(); }

private:
    std::string m_text;
    bool m_pendingSpace { false };
};

class Walker {
public:
    std::vector<HTMLText::Block> walk(xmlNode* root)
    {
        // An explicit stack: a deeply nested page cannot exhaust ours.
        std::vector<std::pair<xmlNode*, bool>> stack { { root, false } };
        while (!stack.empty()) {
            // Each node that is entered goes back on the stack marked as leaving, beneath its
            // children, so leave() runs after the last of them.
            auto [node, leaving] = stack.back();
            stack.pop_back();
            if (leaving) {
                leave(node);
                continue;
            }
            if (!enter(node))
                continue;
            stack.emplace_back(node, true);
            std::vector<xmlNode*> children;
            for (xmlNode* child = node->children; child; child = child->next)
                children.push_back(child);
            // Pushed in reverse so that the first child is on top and the text comes out in
            // document order.
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                stack.emplace_back(*it, false);
        }
        flush();
        dropRepeatedTitle();
        return std::move(m_blocks);
    }

private:
    // False when the node's children are not to be read.
    bool enter(xmlNode* node)
    {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            if (node->content)
                m_text.append(reinterpret_cast<const char*>(node->content));
            return false;
        }
        if (node->type != XML_ELEMENT_NODE && node->type != XML_DOCUMENT_NODE
            && node->type != XML_HTML_DOCUMENT_NODE)
            return false;
        if (node->type == XML_ELEMENT_NODE) {
            if (named(node, { "head" }))
                readTitle(node);
            if (skipped(node))
                return false;
            if (named(node, { "img" })) {
                // Text before the image becomes its own block, which keeps the order. An image
                // without alt text still gives a block, with empty text.
                flush();
                m_blocks.push_back({ HTMLText::Kind::Image, collapsed(attribute(node, "alt")) });
                return false;
            }
            if (breaksLine(node))
                flush();
            // Set after the flush, so that text collected before the heading keeps its own kind.
            if (isHeading(node))
                m_kind = HTMLText::Kind::Heading;
        }
        return true;
    }

    void leave(xmlNode* node)
    {
        if (node->type != XML_ELEMENT_NODE || !breaksLine(node))
            return;
        // The text must be flushed before the kind goes back, or a heading would be stored as a
        // paragraph.
        flush();
        m_kind = HTMLText::Kind::Paragraph;
    }

    // An article that opens with its title as a heading shows it once.
    void dropRepeatedTitle()
    {
        // Only an exact match directly after the title counts; with an image between them both
        // stay. The heading is the one kept.
        if (m_blocks.size() >= 2 && m_blocks[0].kind == HTMLText::Kind::Title
            && m_blocks[1].kind == HTMLText::Kind::Heading && m_blocks[1].text == m_blocks[0].text)
            m_blocks.erase(m_blocks.begin());
    }

    void readTitle(xmlNode* head)
    {
        for (xmlNode* child = head->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE || !named(child, { "title" }))
                continue;
            xmlChar* content = xmlNodeGetContent(child);
            std::string title = content ? collapsed(reinterpret_cast<const char*>(content)) : std::string();
            if (content)
                xmlFree(content);
            if (!title.empty())
                m_blocks.push_back({ HTMLText::Kind::Title, title });
            // Only the first title element is read, even when it is empty.
            return;
        }
    }

    static std::string collapsed(std::string_view text)
    {
        Collector c;
        c.append(text);
        return c.take();
    }

    void flush()
    {
        // Nested elements such as a div around a p flush several times in a row; this test keeps
        // them from adding empty blocks.
        if (!m_text.empty())
            m_blocks.push_back({ m_kind, m_text.take() });
    }

    std::vector<HTMLText::Block> m_blocks;
    Collector m_text;
    HTMLText::Kind m_kind { HTMLText::Kind::Paragraph };
};

}  // namespace

std::vector<HTMLText::Block> HTMLText::blocks(std::string_view html)
{
    // The cut may fall inside a tag or a character; the recover option below lets the parser keep
    // what it has read.
    html = html.substr(0, std::min(html.size(), kMaxInput));
    if (html.empty())
        return {};
    int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
    std::unique_ptr<xmlDoc, DocumentFree> doc(
        htmlReadMemory(html.data(), int(html.size()), nullptr, "UTF-8", options));
    if (!doc)
        return {};
    // libxml2 gives documents and nodes the same leading fields, so the document can serve as the
    // root node. It must live until walk() returns.
    return Walker().walk(reinterpret_cast<xmlNode*>(doc.get()));
}

}  // namespace ui
