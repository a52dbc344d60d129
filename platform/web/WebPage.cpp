#include "platform/web/WebPage.h"

#include "platform/web/WebPageBoxes.h"
#include "platform/web/WebPageTestAccess.h"
#include "platform/web/WebPaintCulling.h"
#include "platform/web/WebPaintWalk.h"

#include "platform/foundation/AddressSanitizer.h"
#include "platform/foundation/Guarded.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/RasterContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/net/FormEncoder.h"
#include "platform/uikit/TextCaret.h"
#include "platform/web/MarkupSpace.h"
#include "platform/web/WebFieldText.h"
#include "platform/web/WebFormInput.h"
#include "platform/web/WebListItem.h"
#include "platform/web/WebPageContainer.h"
#include "platform/web/WebPageMakingBudget.h"
#include "platform/web/WebPageMakingMemory.h"
#include "platform/web/WebPageParserArena.h"
#include "platform/web/WebPageStyle.h"

#include <gumbo.h>
#include <litehtml/el_text.h>
#include <litehtml/litehtml.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <malloc.h>
#include <map>
#include <thread>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#else
#define RUNNING_ON_VALGRIND 0
#endif

namespace ui {

namespace {

// The processor time of the calling thread: what a layout costs it,
// whatever else the machine runs.
double threadProcessorSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Tests: what every layout measures (none when negative).
std::atomic<double> g_measuredLayoutSeconds { -1 };
// Tests: the clock a layout is timed by.
std::atomic<double (*)()> g_layoutClock { threadProcessorSeconds };

// How much slower than the plain build this build makes pages.
constexpr double kSlowerBuild = BRENMOOR_THREAD_SANITIZER ? 10 : BRENMOOR_ADDRESS_SANITIZER ? 4 : 1;

// What every page starts from, before its own style: the usual look of
// HTML, in the app's colours for links and form controls.
constexpr const char* kDefaultStyle = R"CSS(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, h1, h2, h3, h4, h5, h6, hr, ol, p, pre, ul,
center, menu, dir, header, footer, section, article, nav, aside, main, figure, figcaption, details, summary,
noframes { display: block; }
head, script, style, title, meta, link, base, noscript, template, option, datalist { display: none; }
option[selected] { display: inline; }
html { color: #333333; }
body { margin: 8px; line-height: 1.5; }
li { display: list-item; }
img { display: inline-block; }
h1 { font-size: 2em; margin: 0.67em 0; font-weight: bold; line-height: 1.25; }
h2 { font-size: 1.5em; margin: 0.83em 0; font-weight: bold; line-height: 1.25; }
h3 { font-size: 1.17em; margin: 1em 0; font-weight: bold; }
h4 { font-size: 1em; margin: 1.33em 0; font-weight: bold; }
h5 { font-size: 0.83em; margin: 1.67em 0; font-weight: bold; }
h6 { font-size: 0.67em; margin: 2.33em 0; font-weight: bold; }
p, ul, ol, dl, pre, fieldset, form, figure { margin: 1em 0; }
blockquote { margin: 1em 40px; }
ul, ol, menu, dir { padding-left: 40px; }
ul { list-style-type: disc; }
ol { list-style-type: decimal; }
ul ul, ol ul { list-style-type: circle; }
dd { margin-left: 40px; }
b, strong, th { font-weight: bold; }
i, em, cite, var, address { font-style: italic; }
pre, code, kbd, samp, tt { font-family: monospace; }
pre { white-space: pre; }
big { font-size: 1.17em; }
small, sub, sup { font-size: 0.83em; }
sub { vertical-align: sub; }
sup { vertical-align: super; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
a[href] { color: #1a5fb4; text-decoration: underline; }
center { text-align: center; }
hr { border-top: 1px solid #cccccc; margin: 0.5em 0; height: 0; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
thead { display: table-header-group; }
tbody { display: table-row-group; }
tfoot { display: table-footer-group; }
tr { display: table-row; }
col { display: table-column; }
colgroup { display: table-column-group; }
td, th { display: table-cell; padding: 2px; vertical-align: middle; }
th { text-align: center; }
caption { display: table-caption; text-align: center; }
input, textarea, select { display: inline-block; border: 1px solid #999999; padding: 3px 5px;
  background-color: #ffffff; color: #333333; white-space: nowrap; }
input[type="submit"], input[type="reset"], input[type="button"], button { display: inline-block;
  background-color: #f2f2f2; border: 1px solid #888888; border-radius: 4px; padding: 4px 12px; color: #222222; }
input[type="checkbox"], input[type="radio"] { border: none; padding: 0 4px 0 0; background-color: transparent; }
input[type="hidden"] { display: none; }
textarea { white-space: pre-wrap; }
)CSS";

litehtml::context& sharedContext()
{
    static litehtml::context* context = [] {
        // Made by the first page's making, for every page after it: a stop
        // of that making must not land here, or the half-made context would
        // be lost and made again by the next.
        WebPageMakingBudget::HeldStops held;
        auto* made = new litehtml::context;
        made->load_master_stylesheet(kDefaultStyle);
        return made;
    }();
    return *context;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

std::string tagName(const litehtml::element::ptr& element)
{
    const char* name = element->get_tagName();
    return name ? name : "";
}

// ---- bounding the markup ---------------------------------------------------

constexpr std::array<std::string_view, 14> kVoidElements { "area", "base", "br", "col", "embed", "hr", "img", "input",
    "link", "meta", "param", "source", "track", "wbr" };
constexpr std::array<std::string_view, 6> kRawTextElements { "script", "style", "textarea", "title", "xmp",
    "plaintext" };
// An open one of these closes when the next of its kind opens.
constexpr std::array<std::string_view, 10> kSelfClosingSiblings { "p", "li", "dt", "dd", "tr", "td", "th", "option",
    "thead", "tbody" };

// HTML start tags that end SVG and MathML content (unless inside an
// integration point, where HTML goes on).
constexpr std::array<std::string_view, 43> kForeignBreakouts { "b", "big", "blockquote", "body", "br", "center",
    "code", "dd", "div", "dl", "dt", "em", "embed", "h1", "h2", "h3", "h4", "h5", "h6", "head", "hr", "i", "img", "li",
    "listing", "menu", "meta", "nobr", "ol", "p", "pre", "ruby", "s", "small", "span", "strong", "strike", "sub", "sup",
    "table", "tt", "u", "ul" };
constexpr std::array<std::string_view, 9> kIntegrationPoints { "foreignobject", "desc", "title", "annotation-xml", "mi",
    "mo", "mn", "ms", "mtext" };

// A table's parts: outside a table the parser ignores them.
constexpr std::array<std::string_view, 8> kTableParts { "caption", "colgroup", "tbody", "td", "tfoot", "th", "thead",
    "tr" };

// Containers an implied end does not reach past.
constexpr std::array<std::string_view, 14> kScopeBoundaries { "ul", "ol", "dl", "table", "div", "select", "blockquote",
    "body", "html", "td", "th", "li", "dd", "dt" };

// The parser keeps these open past the end of the block around them and
// opens them again in each block that follows, until their own end tag.
constexpr std::array<std::string_view, 14> kFormattingElements { "a", "b", "big", "code", "em", "font", "i", "nobr",
    "s", "small", "strike", "strong", "tt", "u" };
// Where the parser's list of those starts afresh, and ends with them.
constexpr std::array<std::string_view, 7> kFormattingScopes { "td", "th", "caption", "applet", "object", "marquee",
    "template" };
// Blocks that a formatting element's end tag leaves open: the parser moves
// them out of it, with the element opened again inside.
constexpr std::array<std::string_view, 58> kBlocksPastFormatting { "address", "applet", "article", "aside",
    "blockquote", "button", "caption", "center", "colgroup", "dd", "details", "dialog", "dir", "div", "dl", "dt",
    "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hgroup",
    "iframe", "li", "listing", "main", "marquee", "menu", "nav", "noembed", "noframes", "noscript", "object", "ol", "p",
    "plaintext", "pre", "section", "select", "summary", "table", "tbody", "td", "template", "textarea", "tfoot", "th",
    "thead", "tr", "ul", "xmp" };

template <std::size_t N>
bool isOneOf(std::string_view name, const std::array<std::string_view, N>& names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Whether text here lands in a <style> of SVG or MathML (the only kind
// left open: an HTML one is read whole as text).
bool insideForeignStyle(const std::vector<std::string>& open)
{
    auto style = std::find(open.rbegin(), open.rend(), "style");
    if (style == open.rend())
        return false;
    bool integrated = false;
    for (auto at = style.base(); at != open.end(); ++at) {
        integrated |= isOneOf(*at, kIntegrationPoints);
        if (!integrated && isOneOf(*at, kForeignBreakouts))
            return false;
    }
    return true;
}

// The end ('>') of a tag that starts at `open` ('<'), found as the parser's
// tokenizer finds it: a quote counts only where an attribute's value starts
// (`<a"b>` is a whole tag); npos when it never ends.
std::size_t tagEnd(std::string_view html, std::size_t open)
{
    enum class State { Name, BeforeAttribute, Attribute, AfterAttribute, BeforeValue, Unquoted };
    State state = State::Name;
    for (std::size_t i = open + 1; i < html.size(); ++i) {
        char c = html[i];
        if (c == '>' && state != State::BeforeValue)
            return i;
        bool space = isMarkupSpace(c);
        switch (state) {
        case State::Name:
            if (space || c == '/')
                state = State::BeforeAttribute;
            break;
        case State::Unquoted:
            // Quotes and '/' are part of such a value.
            if (space)
                state = State::BeforeAttribute;
            break;
        case State::BeforeAttribute:
            // A '=' here starts a name, not a value.
            if (!space && c != '/')
                state = State::Attribute;
            break;
        case State::Attribute:
            if (c == '=')
                state = State::BeforeValue;
            else if (space)
                state = State::AfterAttribute;
            else if (c == '/')
                state = State::BeforeAttribute;
            break;
        case State::AfterAttribute:
            if (c == '=')
                state = State::BeforeValue;
            else if (c == '/')
                state = State::BeforeAttribute;
            else if (!space)
                state = State::Attribute;
            break;
        case State::BeforeValue:
            if (c == '>')
                return i;
            if (c == '"' || c == '\'') {
                i = html.find(c, i + 1);
                if (i == std::string_view::npos)
                    return i;
                state = State::BeforeAttribute;
            } else if (!space) {
                state = State::Unquoted;
            }
            break;
        }
    }
    return std::string_view::npos;
}

// A tag's name as the tokenizer reads it: from an ASCII letter up to a
// space, '/' or '>', whatever else it holds; empty when no letter starts it.
std::string lowercaseName(std::string_view html, std::size_t start)
{
    std::string name;
    if (start >= html.size() || !std::isalpha(static_cast<unsigned char>(html[start])))
        return name;
    for (std::size_t i = start; i < html.size() && !isMarkupSpace(html[i]) && html[i] != '/' && html[i] != '>'; ++i)
        name += char(std::tolower(static_cast<unsigned char>(html[i])));
    return name;
}

// Where a comment that starts at `open` ("<!--") ends, past its end, as the
// tokenizer ends it: "<!-->" and "<!--->" are whole comments, and "--!>"
// ends one too.
std::size_t commentEnd(std::string_view html, std::size_t open)
{
    std::size_t dashes = html.find("-->", open + 2);
    // Only as far as the dashes: each comment is read once.
    std::size_t bang = html.substr(0, dashes == std::string_view::npos ? html.size() : dashes).find("--!>", open + 4);
    if (bang != std::string_view::npos)
        return bang + 4;
    return dashes == std::string_view::npos ? html.size() : dashes + 3;
}

// Where what starts at `open` ('<') ends, past its end, when the tokenizer
// reads it as a comment: a comment, a processing instruction or another
// "<!" that is no doctype (to the next '>'), or "</" followed by neither a
// letter nor '>'; npos when it is something else. A CDATA section in SVG
// or MathML is text.
std::size_t commentLikeEnd(std::string_view html, std::size_t open, bool foreign)
{
    if (html.substr(open, 4) == "<!--")
        return commentEnd(html, open);
    if (open + 1 >= html.size())
        return std::string_view::npos;
    const char next = html[open + 1];
    if (next == '!') {
        if (equalsIgnoringCase(html.substr(open + 2, 7), "doctype")
            || (foreign && html.substr(open + 2, 7) == "[CDATA["))
            return std::string_view::npos;
    } else if (next == '/') {
        if (open + 2 >= html.size() || html[open + 2] == '>' || std::isalpha(static_cast<unsigned char>(html[open + 2])))
            return std::string_view::npos;
    } else if (next != '?') {
        return std::string_view::npos;
    }
    const std::size_t close = html.find('>', open + 2);
    return close == std::string_view::npos ? html.size() : close + 1;
}

// The tag (from '<' to '>', its name ending at `nameEnd`) with at most
// kMaxTagAttributes attributes of at most kMaxTagAttributeBytes together,
// and at most `pageLeft` (which it lessens), the rest left out; attributes
// read as tagEnd reads them, repeated names counted too (the parser compares
// each name with every one before it in its tag). Returns whether it left
// any out; the tag is then in `bounded`.
bool boundAttributes(std::string_view tag, std::size_t nameEnd, std::size_t& pageLeft, std::string& bounded)
{
    const std::size_t left = pageLeft;
    std::size_t kept = 0, bytes = 0;
    auto fits = [&](std::string_view attribute) {
        if (kept >= std::min(left, std::size_t(WebPage::kMaxTagAttributes))
            || bytes + attribute.size() > WebPage::kMaxTagAttributeBytes)
            return false;
        ++kept;
        bytes += attribute.size();
        return true;
    };
    const std::size_t last = tag.size() - 1;  // the '>'
    auto eachAttribute = [&](auto visit) {
        for (std::size_t i = nameEnd; i < last;) {
            if (isMarkupSpace(tag[i]) || tag[i] == '/') {
                ++i;
                continue;
            }
            // A name ('=' may start one), then any value.
            const std::size_t start = i++;
            while (i < last && !isMarkupSpace(tag[i]) && tag[i] != '/' && tag[i] != '=')
                ++i;
            std::size_t end = i;
            while (i < last && isMarkupSpace(tag[i]))
                ++i;
            if (i < last && tag[i] == '=') {
                ++i;
                while (i < last && isMarkupSpace(tag[i]))
                    ++i;
                if (i < last && (tag[i] == '"' || tag[i] == '\'')) {
                    std::size_t close = tag.find(tag[i], i + 1);
                    i = close == std::string_view::npos || close > last ? last : close + 1;
                } else {
                    while (i < last && !isMarkupSpace(tag[i]))
                        ++i;
                }
                end = i;
            }
            visit(tag.substr(start, end - start));
        }
    };
    bool leftOut = false;
    eachAttribute([&](std::string_view attribute) { leftOut |= !fits(attribute); });
    pageLeft -= kept;
    if (!leftOut)
        return false;
    bounded.assign(tag.substr(0, nameEnd));
    kept = 0;
    bytes = 0;
    eachAttribute([&](std::string_view attribute) {
        if (fits(attribute)) {
            bounded += ' ';
            bounded += attribute;
        }
    });
    // "/>" ends an element in SVG and MathML.
    bounded += tag.ends_with("/>") && !bounded.ends_with('/') ? " />" : ">";
    return true;
}

// The tag with any attribute named list_index renamed: the layout engine
// takes a list marker's number from it, and a page must not name it.
std::string withoutListIndex(std::string_view tag)
{
    std::string out(tag);
    static constexpr std::string_view kName = "list_index";
    for (std::size_t at = 0; at + kName.size() <= out.size(); ++at) {
        if (equalsIgnoringCase(std::string_view(out).substr(at, kName.size()), kName))
            out[at + 4] = '-';
    }
    return out;
}

// A cell's colspan and rowspan at most kMaxSpan: the layout engine makes a
// grid cell for every spanned place.
std::string clampedSpans(std::string_view tag)
{
    std::string out(tag);
    for (std::string_view attribute : { "colspan", "rowspan" }) {
        std::size_t from = 0;
        while (true) {
            auto at = std::search(out.begin() + from, out.end(), attribute.begin(), attribute.end(),
                [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
            if (at == out.end())
                break;
            std::size_t i = std::size_t(at - out.begin()) + attribute.size();
            while (i < out.size() && (out[i] == ' ' || out[i] == '=' || out[i] == '"' || out[i] == '\''))
                ++i;
            bool negative = i < out.size() && out[i] == '-';
            std::size_t digits = i + (i < out.size() && (out[i] == '-' || out[i] == '+'));
            std::size_t first = digits;
            while (digits < out.size() && std::isdigit(static_cast<unsigned char>(out[digits])))
                ++digits;
            if (negative)
                out.replace(i, digits - i, "1");
            else if (digits - first > 2
                || (digits > first && std::stoi(out.substr(first, digits - first)) > WebPage::kMaxSpan))
                out.replace(i, digits - i, std::to_string(WebPage::kMaxSpan));
            from = i;
        }
    }
    return out;
}

// The words of a laid-out page wider than the box they are laid out in
// (the nearest element laid out as a block); one character cannot break.
// It visits every word of the page at each layout: each is taken without a
// cast or a count held, the width of its box handed down from above.
void collectTooWideWords(litehtml::element& root, WebPageContainer& container, std::unordered_set<std::string>& words)
{
    auto isBox = [](litehtml::style_display d) {
        return d == litehtml::display_block || d == litehtml::display_list_item || d == litehtml::display_table_cell
            || d == litehtml::display_inline_block;
    };
    auto checkWord = [&](litehtml::element& element, int boxWidth) {
        auto* text = dynamic_cast<litehtml::el_text*>(&element);
        if (!text)
            return;
        std::string word;
        text->get_text(word);
        // A word that took the space after it (compact text,
        // WebPageContainer::treeMade) is too wide only without it.
        if (word.size() > 1 && word.back() == ' ' && !text->is_white_space()) {
            word.pop_back();
            if (text->width() - container.text_width(" ", text->get_font()) <= boxWidth)
                return;
        }
        auto first = static_cast<unsigned char>(word.empty() ? 0 : word[0]);
        std::size_t firstLength = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
        if (word.size() > firstLength)
            words.insert(std::move(word));
    };
    // Each element that holds others, with the width of the box its words
    // are laid out in (none above the first box).
    constexpr int kNoBox = -1;
    std::vector<std::pair<litehtml::element*, int>> pending;
    auto visit = [&](litehtml::element& element, int boxWidth) {
        const litehtml::style_display display = element.get_display();
        const bool holds = element.get_children_count() > 0;
        if (display == litehtml::display_inline_text && !holds) {
            if (boxWidth > 0 && element.width() > boxWidth)
                checkWord(element, boxWidth);
            return;
        }
        // A form field's text scrolls inside it instead.
        if (!holds || dynamic_cast<WebFormInput*>(&element))
            return;
        pending.emplace_back(&element, isBox(display) ? element.get_position().width : boxWidth);
    };
    visit(root, kNoBox);
    while (!pending.empty()) {
        const auto [element, boxWidth] = pending.back();
        pending.pop_back();
        // An element that holds others is a tag.
        for (const auto& child : static_cast<litehtml::html_tag*>(element)->children())
            if (child)
                visit(*child, boxWidth);
    }
}

// A box whose content the layout engine lays out more than once: a table
// its cells (for its columns' widths, then for their heights), a float or an
// inline block its content (for its own width, then at that width). Each
// such box around content doubles the work or more; an empty one (an
// image) has nothing to lay out again.
bool laysOutContentAgain(const litehtml::element& element)
{
    litehtml::style_display display = element.get_display();
    return (display == litehtml::display_table || display == litehtml::display_inline_table
               || display == litehtml::display_inline_block || element.get_float() != litehtml::float_none)
        && element.get_children_count() > 0;
}

bool isTablePart(litehtml::style_display display)
{
    return display >= litehtml::display_table_caption && display <= litehtml::display_table_row_group;
}

// A row, cell or the like whose table is a block now.
bool isPartOfFlattenedTable(const litehtml::element& element)
{
    if (!isTablePart(element.get_display()))
        return false;
    auto parent = element.parent();
    litehtml::style_display around = parent ? parent->get_display() : litehtml::display_block;
    return around != litehtml::display_table && around != litehtml::display_inline_table && !isTablePart(around);
}

// Walks the element tree (words and spaces are elements too) without
// recursion, parents before their children; `visit` gets each element with
// the number of boxes around it that lay their content out again and its
// depth in the tree (the root's 0), and (if it takes it) the number of
// inline elements around it, and answers whether it is such a box itself.
template <typename Visit>
int walkBoxes(const litehtml::element::ptr& root, Visit visit)
{
    int deepest = 0;
    // The tree outlives the walk: its elements are held by their parents.
    std::vector<std::tuple<litehtml::element*, int, int, int>> pending { { root.get(), 0, 0, 0 } };
    while (!pending.empty()) {
        auto [element, around, depth, inlines] = pending.back();
        pending.pop_back();
        if (!element)
            continue;
        bool again = false;
        int inlinesInside = 0;
        if constexpr (std::is_invocable_v<Visit, litehtml::element&, int, int, int>) {
            again = visit(*element, around, depth, inlines);
            inlinesInside = inlines + (element->get_display() == litehtml::display_inline ? 1 : 0);
        } else {
            again = visit(*element, around, depth);
        }
        int nesting = around + (again ? 1 : 0);
        deepest = std::max(deepest, nesting);
        if (element->get_children_count() == 0)
            continue;
        // An element that holds others is a tag.
        const auto& children = static_cast<litehtml::html_tag*>(element)->children();
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.emplace_back(child->get(), nesting, depth + 1, inlinesInside);
    }
    return deepest;
}

// What laying out content inside n boxes costs, by n: 3^n, each level of
// boxes costing about three times the one inside it.
constexpr std::array<std::int64_t, WebPage::kMaxBoxNesting + 1> kLevelCost = [] {
    std::array<std::int64_t, WebPage::kMaxBoxNesting + 1> costs {};
    std::int64_t cost = 1;
    for (auto& c : costs) {
        c = cost;
        cost *= 3;
    }
    return costs;
}();

// How deep boxes may nest in this page: kMaxBoxNesting, or less when the
// page holds so much that its layout would cost more than kLayoutBudget,
// an element inside n boxes costing 3^n (measured: each level of tables
// took 2.8 to 3 times the one inside it), once more for every 16 levels of
// the tree above it; never less than one. `cost` is what the layout then
// costs, and `inlineSteps` what the inline elements nested around each
// element cost each layout in steps of the making's work
// (WebPageMakingBudget.h), which no allocation counts: the engine walks
// them for each word it places, about a step each past the few every page
// has (measured: 200,000 words inside 48 spans took 5.1 s to make and lay
// out twice, inside none 0.8 s, at the same count; inside 48 blocks 2.1 s).
int allowedBoxNesting(const litehtml::element::ptr& root, std::int64_t& cost, std::int64_t& inlineSteps)
{
    static constexpr int kMax = WebPage::kMaxBoxNesting;
    static constexpr int kDepthPerCost = 16;
    static constexpr int kInlinesFree = 3;
    static constexpr std::int64_t kInlinesPerStep = 2;  // at each layout: a making lays out twice
    // Elements by the boxes around them (the deepest together), each
    // counting more the deeper it stands in the tree: the engine looks up
    // inherited style and the floats around each line through every
    // ancestor.
    std::array<std::int64_t, kMax + 1> inside {};
    std::int64_t inlinesPast = 0;
    walkBoxes(root, [&inside, &inlinesPast](litehtml::element& element, int around, int depth, int inlines) {
        inside[std::size_t(std::min(around, kMax))] += 1 + depth / kDepthPerCost;
        inlinesPast += std::max(0, inlines - kInlinesFree);
        return laysOutContentAgain(element);
    });
    inlineSteps = inlinesPast / kInlinesPerStep;
    for (int allowed = kMax; allowed >= 1; --allowed) {
        cost = 0;
        for (int around = 0; around <= kMax; ++around)
            cost += inside[std::size_t(around)] * kLevelCost[std::size_t(std::min(around, allowed))];
        if (cost <= WebPage::kLayoutBudget || allowed == 1)
            return allowed;
    }
    return 1;
}

// A length of the element's style in pixels, of `width` for a percentage;
// `fallback` when it is not a length (auto, none, a keyword), and NaN in a
// unit whose pixels the page's shape does not tell here (vw, rem, ex...):
// the pricing then takes the least room it can have.
double pixelsOf(const litehtml::element& element, const char* property, double width, double fallback)
{
    const char* value = element.get_style_property(property, false, nullptr);
    if (!value)
        return fallback;
    litehtml::css_length length;
    length.fromString(value, "", -1);
    if (length.is_predefined())
        return fallback;
    switch (length.units()) {
    case litehtml::css_units_px:
    case litehtml::css_units_none: return length.val();
    case litehtml::css_units_percentage: return width * length.val() / 100;
    case litehtml::css_units_em: return length.val() * element.get_font_size();
    case litehtml::css_units_pt: return length.val() * 4 / 3;
    case litehtml::css_units_pc: return length.val() * 16;
    case litehtml::css_units_in: return length.val() * 96;
    case litehtml::css_units_cm: return length.val() * 96 / 2.54;
    case litehtml::css_units_mm: return length.val() * 96 / 25.4;
    default: return std::numeric_limits<double>::quiet_NaN();
    }
}

// The width of the element's content in a page laid out `width` wide, as
// the styles of the blocks around it say (their widths, margins, borders and
// paddings): the line a float inside it has beside the floats before it.
// None in a table's cell (its width comes from its content), nor where a
// length's unit is not known. `known` keeps the widths found, so that a
// page's elements are each looked at once.
double contentWidth(
    const litehtml::element* element, double width, std::unordered_map<const litehtml::element*, double>& known)
{
    std::vector<const litehtml::element*> around;
    for (; element; element = element->parent().get()) {
        if (auto found = known.find(element); found != known.end()) {
            width = found->second;
            break;
        }
        around.push_back(element);
    }
    for (auto at = around.rbegin(); at != around.rend(); ++at) {
        const litehtml::element& box = **at;
        const litehtml::style_display display = box.get_display();
        if (display == litehtml::display_table_cell) {
            width = 0;
        } else if (display != litehtml::display_inline && display != litehtml::display_none && !isTablePart(display)) {
            bool unknown = false;
            auto lengthOf = [&](const char* property, double fallback) {
                const double pixels = pixelsOf(box, property, width, fallback);
                unknown = unknown || std::isnan(pixels);
                return std::isnan(pixels) ? fallback : pixels;
            };
            double sides = 0;
            for (const char* side : { "padding-left", "padding-right" })
                sides += std::max(0.0, lengthOf(side, 0));
            // The engine takes a border's width from the line whatever its
            // style, none and hidden too.
            for (const char* side : { "border-left-width", "border-right-width" })
                sides += std::max(0.0, lengthOf(side, 0));
            const double margins = lengthOf("margin-left", 0) + lengthOf("margin-right", 0);
            const double own = lengthOf("width", -1);
            double inside = own >= 0 ? own : width - margins - sides;
            const double most = lengthOf("max-width", -1);
            if (most >= 0)
                inside = std::min(inside, most);
            width = unknown ? 0 : std::max(0.0, inside);
        }
        known.emplace(&box, width);
    }
    return width;
}

// The width a float takes on its line: its box, at least its min-width,
// with its margins, borders and paddings; endless where a length's unit is
// not known. Without a width of its own it is as wide as its text on one
// line, at most the line: half an em a byte (more for CJK, a little less
// for Latin letters).
double outerWidth(litehtml::element& floated, double line)
{
    bool unknown = false;
    auto lengthOf = [&](const char* property, double fallback) {
        const double pixels = pixelsOf(floated, property, line, fallback);
        unknown = unknown || std::isnan(pixels);
        return std::isnan(pixels) ? fallback : std::max(0.0, pixels);
    };
    double own = pixelsOf(floated, "width", line, -1);
    if (own < 0) {
        std::string text;
        floated.get_text(text);
        own = std::min(line, double(text.size()) * floated.get_font_size() / 2);
    } else {
        own = lengthOf("width", 1);
    }
    double width = std::max({ 1.0, own, lengthOf("min-width", 0) });
    for (const char* side : { "margin-left", "margin-right", "padding-left", "padding-right", "border-left-width",
             "border-right-width" })
        width += lengthOf(side, 0);
    return unknown ? std::numeric_limits<double>::infinity() : width;
}

// The floats of one element they float in (the engine's floats holder), and
// how often the boxes around them lay them out.
struct HeldFloats {
    std::vector<litehtml::element*> floated;  // in document order
    // What placing each costs, and all of them up to each; and what their
    // placing counts as the making's work, up to each.
    std::vector<std::int64_t> placing;
    std::vector<std::int64_t> upTo;
    std::vector<std::int64_t> workUpTo;
    std::int64_t layouts { 1 };
};

// What placing the float costs, the `before` floats in its holder before
// it. The engine places a float against every one before it, a quarter of
// a step each (measured: 2,000 small floats in one block took 0.1 s to lay
// out, 6,400 took 2.6 s). One that has no room beside the ones before it
// (its line narrower than two of it) goes below them all: the engine walks
// the edges of every float before it for each of them, a thousandth of a
// step each (measured: 2,100 one-pixel floats in a box without room took
// 2.3 s to lay out, 1,200 0.47 s).
struct Placing {
    std::int64_t cost;
    std::int64_t work;  // steps of the making's work (WebPageMakingBudget.h)
};
Placing placingCost(litehtml::element& floated, std::int64_t before, double width,
    std::unordered_map<const litehtml::element*, double>& known)
{
    static constexpr std::int64_t kFloatPairsPerStep = 4;
    static constexpr std::int64_t kEdgeWalksPerStep = 1024;
    // A step of each, in steps of the making's work: the floats without
    // room that the layout's budget keeps (1,230 of them, 600,000 steps)
    // took 1.6 s to lay out on a loaded machine, where articles' makings
    // counted 2.3 million steps a second.
    static constexpr std::int64_t kWorkPerEdgeWalkStep = 6;
    const double line = contentWidth(floated.parent().get(), width, known);
    const double own = outerWidth(floated, line);
    if (line >= 2 * own)
        return { before / kFloatPairsPerStep, before / kFloatPairsPerStep };
    // One that holds text costs half as much again, its lines laid out
    // beside the edges (measured: 2,100 floats of a long word each, the
    // 1,230 kept laid out in 1.5 s where as many empty ones took 1 s).
    const std::int64_t cost = before * before / kEdgeWalksPerStep * (floated.get_children_count() > 0 ? 3 : 2) / 2;
    return { cost, cost * kWorkPerEdgeWalkStep };
}

// What floats cost the layout (or, with `HeldFloats::workUpTo`, count as
// the making's work), with at most `allowed` of them in each element they
// float in, each time that element is laid out.
std::int64_t floatCost(
    const std::vector<HeldFloats>& holders, std::int64_t allowed, std::vector<std::int64_t> HeldFloats::*upTo)
{
    std::int64_t cost = 0;
    for (const HeldFloats& held : holders) {
        const std::size_t kept = std::size_t(std::min(std::int64_t(held.floated.size()), allowed));
        if (kept > 0)
            cost += held.layouts * (held.*upTo)[kept - 1];
    }
    return cost;
}

// Lays floats out in the flow past as many in the element they float in as
// `budget` has room for, in a page laid out `width` wide; never fewer than
// 64 are kept in one, which cost next to nothing where they are laid out
// once. A table lays its cells out about three times, so floats inside n
// boxes that lay their content out again cost 3^n times as much (as
// allowedBoxNesting prices whatever they hold). What placing the floats
// kept counts as the making's work.
std::int64_t unfloatCrowdedFloats(const litehtml::element::ptr& root, std::int64_t budget, double width)
{
    static constexpr std::int64_t kAlwaysKept = 64;
    static constexpr int kMax = WebPage::kMaxBoxNesting;
    std::map<const litehtml::element*, HeldFloats> floats;
    // Each element with the holder of its floats and the boxes around it
    // that lay their content out again, in document order.
    struct Pending {
        litehtml::element* element;
        const litehtml::element* holder;
        int around;
    };
    std::vector<Pending> pending { { root.get(), root.get(), 0 } };
    while (!pending.empty()) {
        auto [element, holder, around] = pending.back();
        pending.pop_back();
        if (!element)
            continue;
        if (element->get_float() != litehtml::float_none) {
            HeldFloats& held = floats[holder];
            held.floated.push_back(element);
            held.layouts = std::max(held.layouts, kLevelCost[std::size_t(std::min(around, kMax))]);
        }
        const litehtml::element* inside = element->is_floats_holder() ? element : holder;
        const int nesting = around + (laysOutContentAgain(*element) ? 1 : 0);
        for (std::size_t k = element->get_children_count(); k > 0; --k)
            pending.push_back({ element->get_child(int(k - 1)).get(), inside, nesting });
    }
    std::vector<HeldFloats> holders;
    std::int64_t most = 0;
    for (auto& [holder, held] : floats) {
        most = std::max(most, std::int64_t(held.floated.size()));
        holders.push_back(std::move(held));
    }
    if (most <= kAlwaysKept)
        return 0;
    std::unordered_map<const litehtml::element*, double> known;
    for (HeldFloats& held : holders) {
        std::int64_t sum = 0, work = 0;
        for (std::size_t k = 0; k < held.floated.size(); ++k) {
            const Placing placing = placingCost(*held.floated[k], std::int64_t(k), width, known);
            sum += placing.cost;
            work += placing.work;
            held.upTo.push_back(sum);
            held.workUpTo.push_back(work);
        }
    }
    if (floatCost(holders, most, &HeldFloats::upTo) <= budget)
        return floatCost(holders, most, &HeldFloats::workUpTo);
    std::int64_t allowed = kAlwaysKept;  // the most that fit
    for (std::int64_t low = kAlwaysKept + 1, high = most - 1; low <= high;) {
        const std::int64_t middle = low + (high - low) / 2;
        if (floatCost(holders, middle, &HeldFloats::upTo) <= budget) {
            allowed = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    for (const HeldFloats& held : holders) {
        for (std::size_t k = std::size_t(allowed); k < held.floated.size(); ++k) {
            held.floated[k]->add_style("float: none !important", "");
            held.floated[k]->parse_styles(true);
        }
    }
    return floatCost(holders, allowed, &HeldFloats::workUpTo);
}

// Lays boxes nested deeper than allowed out as plain blocks, with the rows
// and cells of their tables: their content stays, in one column. A cell
// comes after its row, so it sees the row flattened. What the boxes leave
// of the layout's budget goes to the floats, priced at each width.
std::int64_t flattenDeepBoxes(const litehtml::element::ptr& root, std::int64_t& inlineSteps)
{
    std::int64_t cost = 0;
    const int allowed = allowedBoxNesting(root, cost, inlineSteps);
    walkBoxes(root, [allowed](litehtml::element& element, int around, int) {
        bool again = laysOutContentAgain(element);
        if (around >= allowed && (again || isPartOfFlattenedTable(element))) {
            // Above whatever the page's style says, even with !important.
            element.add_style("display: block !important; float: none !important", "");
            element.parse_styles(true);
            again = laysOutContentAgain(element);
        }
        return again;
    });
    return WebPage::kLayoutBudget - cost;
}

}  // namespace

std::string WebPage::boundedMarkup(std::string_view html, StyleCounts* style)
{
    html = html.substr(0, kMaxInput);
    const std::size_t maxElements = maxElementsFor(html.size());
    std::string out;
    out.reserve(html.size());
    std::vector<std::string> open;
    std::vector<std::uint64_t> openIds;  // beside `open`: which element each is
    std::uint64_t nextId = 1;
    // The formatting elements the parser would open again in each block,
    // each with the cell (or the like) it was opened in (0: none), whose end
    // ends it too. Left unbounded, a few kilobytes of unclosed <b> in
    // paragraphs make the parser build millions of elements.
    struct Formatting {
        std::string name;
        std::uint64_t scope;
    };
    std::vector<Formatting> formatting;
    auto eraseOpen = [&](std::size_t from, std::size_t to) {
        open.erase(open.begin() + std::ptrdiff_t(from), open.begin() + std::ptrdiff_t(to));
        openIds.erase(openIds.begin() + std::ptrdiff_t(from), openIds.begin() + std::ptrdiff_t(to));
        std::erase_if(formatting, [&openIds](const Formatting& f) {
            return f.scope != 0 && std::find(openIds.begin(), openIds.end(), f.scope) == openIds.end();
        });
    };
    std::map<std::string, int> dropped;  // start tags left out, by name: their end tags go too
    std::size_t elements = 0;
    std::size_t attributesLeft = kMaxAttributes;
    std::string boundedTag;  // a tag with attributes left out
    // What the style bound needs: the page's shape, and where its style
    // sheets stand in `out`.
    PageShape shape;
    std::vector<std::int64_t> children { 0 };  // beside `open`, with the root's first
    auto addChildren = [&](std::int64_t count) {
        std::int64_t& n = children[std::min(open.size(), children.size() - 1)];
        n += count;
        shape.siblings = std::max(shape.siblings, n);
    };
    std::vector<std::pair<std::size_t, std::size_t>> sheets;
    auto inForeignContent = [&open] {
        return std::find_if(open.begin(), open.end(), [](const std::string& o) { return o == "svg" || o == "math"; })
            != open.end();
    };
    std::size_t comments = 0;
    std::size_t i = 0;
    while (i < html.size()) {
        std::size_t lt = html.find('<', i);
        std::string_view text = html.substr(i, lt == std::string_view::npos ? std::string_view::npos : lt - i);
        // In SVG or MathML a <style> holds markup, whose text the engine
        // takes for a style sheet: it goes, unless an HTML tag took the
        // parser out of the SVG first.
        if (insideForeignStyle(open))
            text = {};
        out.append(text);
        // Each word and each space is an element of the engine's.
        std::int64_t words = 0;
        for (std::size_t k = 0; k < text.size(); ++k)
            words += !isMarkupSpace(text[k]) && (k == 0 || isMarkupSpace(text[k - 1]));
        if (words > 0)
            addChildren(2 * words);
        if (lt == std::string_view::npos)
            break;
        i = lt;
        // Comments, and what the tokenizer reads as one ("<?x>", "<!x>",
        // "</ x>"): each a node of the parser's tree and an element of the
        // engine's, bounded as elements are but apart from them (no style
        // matches them: a page's comments leave its tags alone); past the
        // bound they go, and the text around them is one run.
        if (std::size_t end = commentLikeEnd(html, i, inForeignContent()); end != std::string_view::npos) {
            if (comments < std::size_t(kMaxComments)) {
                ++comments;
                out.append(html.substr(i, end - i));
            }
            i = end;
            continue;
        }
        bool closing = i + 1 < html.size() && html[i + 1] == '/';
        std::string name = lowercaseName(html, i + (closing ? 2 : 1));
        if (name.empty()) {
            // Not a tag: text to the parser.
            out += '<';
            ++i;
            continue;
        }
        std::size_t end = tagEnd(html, i);
        // A tag that never ends the parser reads to the end, its attributes
        // as any tag's, then drops: it goes here.
        if (end == std::string_view::npos)
            break;
        std::string_view tag = html.substr(i, end + 1 - i);
        i = end + 1;
        const std::size_t nameEnd = (closing ? 2 : 1) + name.size();
        auto boundTagAttributes = [&](std::size_t& left) {
            if (boundAttributes(tag, nameEnd, left, boundedTag))
                tag = boundedTag;
        };
        if (closing) {
            // The parser reads an end tag's attributes, and drops them.
            std::size_t none = 0;
            boundTagAttributes(none);
            auto at = std::find(open.rbegin(), open.rend(), name);
            auto listed = std::find_if(
                formatting.rbegin(), formatting.rend(), [&name](const Formatting& f) { return f.name == name; });
            if (at != open.rend()) {
                const std::size_t k = std::size_t(open.rend() - at) - 1;
                auto block = isOneOf(name, kFormattingElements)
                    ? std::find_if(open.begin() + std::ptrdiff_t(k) + 1, open.end(),
                          [](const std::string& o) { return isOneOf(o, kBlocksPastFormatting); })
                    : open.end();
                if (block == open.end()) {
                    if (listed != formatting.rend())
                        formatting.erase(std::next(listed).base());
                    eraseOpen(k, open.size());
                } else {
                    // The block stays open with the element again inside it,
                    // which stays among those opened again.
                    const std::uint64_t id = openIds[k];
                    eraseOpen(k, std::size_t(block - open.begin()));
                    open.push_back(name);
                    openIds.push_back(id);
                }
            } else if (listed != formatting.rend()) {
                formatting.erase(std::next(listed).base());
            } else if (auto d = dropped.find(name); d != dropped.end() && d->second > 0) {
                --d->second;
                continue;
            } else if (name == "br" || name == "p") {
                // The parser makes a <br> of "</br>", and an empty <p> of a
                // "</p>" with none open: elements like any other.
                if (elements >= maxElements)
                    continue;
                ++elements;
                addChildren(1);
                shape.count(name, {});
            }
            out.append(tag);
            continue;
        }
        // In SVG and MathML a "/>" ends an element and a <style> holds tags;
        // elsewhere the parser ignores the '/' and reads the style as text.
        const bool foreign = inForeignContent();
        const bool empty = isOneOf(name, kVoidElements) || (tag.ends_with("/>") && foreign);
        if (isOneOf(name, kRawTextElements) && !foreign) {
            boundTagAttributes(attributesLeft);
            // Their content is text up to their end tag, whatever it holds.
            std::size_t close = i;
            while (true) {
                close = html.find("</", close);
                if (close == std::string_view::npos || equalsIgnoringCase(html.substr(close + 2, name.size()), name))
                    break;
                close += 2;
            }
            close = close == std::string_view::npos ? html.size() : close;
            out.append(tag);
            std::string_view content = html.substr(i, close - i);
            // A style sheet is bounded once the page's shape is known.
            if (name == "style")
                sheets.emplace_back(out.size(), out.size() + content.size());
            out.append(content);
            i = close;
            continue;
        }
        // Outside a table the parser ignores a table's parts, so they close
        // nothing: they go.
        if (!foreign && isOneOf(name, kTableParts)
            && std::find(open.begin(), open.end(), "table") == open.end())
            continue;
        if (elements >= maxElements) {
            if (!empty)
                ++dropped[name];
            continue;
        }
        ++elements;
        boundTagAttributes(attributesLeft);
        if (empty) {
            addChildren(1);
            shape.count(name, tag.substr(1 + name.size()));
            out.append(withoutListIndex(tag));
            continue;
        }
        if (isOneOf(name, kSelfClosingSiblings) && !foreign) {
            // The parser ends the open one; so does the count.
            for (std::size_t k = open.size(); k > 0 && open.size() - k < 4; --k) {
                if (open[k - 1] == name) {
                    eraseOpen(k - 1, open.size());
                    break;
                }
                if (isOneOf(open[k - 1], kScopeBoundaries))
                    break;
            }
        }
        const bool formats = isOneOf(name, kFormattingElements);
        if (open.size() >= std::size_t(kMaxDepth)
            || (formats && formatting.size() >= std::size_t(kMaxFormattingElements))) {
            ++dropped[name];
            continue;
        }
        addChildren(1);
        // The parser opens the formatting elements it carries again in
        // each block: so many more elements the style is matched against.
        shape.count(name, tag.substr(1 + name.size()));
        for (const auto& f : formatting)
            shape.count(f.name, {});
        open.push_back(name);
        openIds.push_back(nextId++);
        children.resize(open.size());
        children.push_back(0);
        shape.depth = std::max(shape.depth, std::int64_t(open.size()));
        if (formats) {
            auto scope = std::find_if(
                open.rbegin(), open.rend(), [](const std::string& o) { return isOneOf(o, kFormattingScopes); });
            formatting.push_back({ name, scope == open.rend() ? 0 : openIds[std::size_t(open.rend() - scope) - 1] });
        }
        if (name == "td" || name == "th")
            out.append(withoutListIndex(clampedSpans(tag)));
        else
            out.append(withoutListIndex(tag));
    }
    if (sheets.empty())
        return out;
    // The parser makes html, head and body around whatever it gets.
    shape.depth += 3;
    for (const char* made : { "html", "head", "body" }) {
        if (shape.names[made] == 0)
            shape.count(made, {});
    }
    // A table's body and rows the parser makes when the page leaves them out.
    shape.count("tbody", {}, shape.names["table"]);
    shape.count("tr", {}, shape.names["td"] + shape.names["th"]);
    StyleBound bound(shape);
    std::string styled;
    styled.reserve(out.size());
    std::size_t from = 0;
    for (auto [start, end] : sheets) {
        styled.append(out, from, start - from);
        styled += bound.sheet(std::string_view(out).substr(start, end - start));
        from = end;
    }
    styled.append(out, from);
    if (style)
        *style = { bound.selectorsKept(), bound.selectorsLeftOut() };
    return styled;
}

WebPage::WebPage(std::string_view html, std::string baseURL, ImageRequest requestImage, StopFlag stop, Given given,
    std::optional<std::int64_t> makingBudget, std::optional<std::int64_t> makingWork, MakingRestart restarted,
    GivingWay* givingWay)
    : m_stop(std::move(stop))
    , m_makingBudget(makingBudget.value_or(makingBudgetFor(html.size())))
    , m_work { 0, makingWork.value_or(makingWorkFor(html.size())), 0, std::int64_t(makingStuckAfter() * 1e9) }
    , m_makingThread(std::this_thread::get_id())
    , m_keepsDrawn(givingWay != nullptr)
{
    // What a making that gave way waits to have room for: what it held at
    // its most, and twice as much each time it gives way again, up to all
    // the process's making memory (which it then keeps until it ends, so
    // it gives way no more).
    std::int64_t room = givingWay ? givingWay->room : 0;
    const bool forPagesThatStay = givingWay && givingWay->forPagesThatStay;
    while (true) {
        bool gaveWay = false;
        try {
            m_container = std::make_unique<WebPageContainer>(baseURL, requestImage);
            WebPageMakingBudget budget(
                m_madeBytes, m_makingBudget, m_stop.get(), &m_peakBytes, &m_work, m_keepsDrawn ? &m_held : nullptr);
            budget.givesWayToOtherMakings(&gaveWay, forPagesThatStay, givingWay ? givingWay->alsoHeld : 0);
            m_container->take(given);
            m_markup = boundedMarkup(html);
            parse();
            return;
        } catch (const WebPageStopped&) {
            // Given up: what it made is freed here, as a page let go would be.
            m_document.reset();
            m_container.reset();
            m_markup = {};
            // What the page kept drawn is freed now, where no budget counts,
            // and given back once the system has it.
            returnFreedMemory(m_peakBytes);
            WebPageMakingMemory::shared().giveBack(std::exchange(m_held, 0));
            // Other makings held the process's making memory: made again,
            // from the start, once there is room for what this one held.
            WebPageMakingMemory& memory = WebPageMakingMemory::shared();
            // At least a chunk: one that gave way at its first draw held
            // nothing yet.
            room = std::min(std::max({ m_peakBytes, 2 * room, WebPageMakingMemory::kChunk }),
                forPagesThatStay ? memory.budget() : memory.roomBesideKeptPages());
            if (gaveWay && givingWay)
                givingWay->room = room;
            if (!gaveWay || givingWay || !memory.waitForRoom(room, m_stop.get()))
                throw;
            m_madeBytes = 0;
            m_work.steps = 0;
            m_work.spent = 0;
            if (restarted)
                restarted();
        }
    }
}

std::int64_t WebPage::makingBudgetFor(std::size_t markupBytes)
{
    const std::int64_t bytes = std::int64_t(std::min(markupBytes, kMaxInput));
    return std::min(kMakingBudget, kMakingBudgetBase + kMakingBytesPerByte * bytes);
}

std::int64_t WebPage::makingWorkFor(std::size_t markupBytes)
{
    const std::int64_t bytes = std::int64_t(std::min(markupBytes, kMaxInput));
    return std::min(kMakingWork, kMakingWorkBase + kMakingWorkPerByte * bytes);
}

double WebPage::makingStuckAfter() { return RUNNING_ON_VALGRIND ? 0 : kMakingStuckAfter * kSlowerBuild; }

std::size_t WebPage::maxElementsFor(std::size_t markupBytes)
{
    return std::max(std::size_t(kMaxElements), std::min(markupBytes, kMaxInput) / kMarkupBytesPerElement);
}

WebPage::Given WebPage::given() const { return m_container->given(); }

namespace {
std::atomic<std::size_t> g_alive { 0 };
}  // namespace

WebPage::Counted::Counted() { ++g_alive; }
WebPage::Counted::~Counted() { --g_alive; }
std::size_t WebPage::alive() { return g_alive.load(); }

namespace {
std::atomic<std::size_t> g_freedMemoryReturns { 0 };
}  // namespace

std::size_t WebPageTestAccess::freedMemoryReturns() { return g_freedMemoryReturns.load(); }

void WebPage::prepareThread()
{
    thread_local bool prepared = false;
    if (std::exchange(prepared, true))
        return;
    // The font map, the system family and its CJK fallback.
    cg::Font font = cg::Font::named(cg::Font::kSystemFamily, 16);
    (void)font.lineHeight();
    (void)cg::TextLayout("0 行情", font).size();
}

void WebPage::parse()
{
    m_paintCulling.reset();
    m_document.reset();
    ++m_parses;
    m_container->startParse();
    {
        // The parser's tree lives in the arena, charged to the making's
        // budget (if any): a stop in the parse or in the element building
        // from the tree leaves it to the arena, which frees it here.
        WebPageParserArena arena([this](const GumboOutput& tree) { m_container->treeMade(*tree.root); });
        m_document = litehtml::document::createFromUTF8(m_markup.c_str(), m_container.get(), &sharedContext());
    }
    if (m_document && m_document->root())
        boundBoxes();
}

void WebPage::boundBoxes()
{
    m_floatBudget = flattenDeepBoxes(m_document->root(), m_inlineSteps);
    m_floatsPricedFor = std::numeric_limits<int>::max();
}

void WebPage::render(int width)
{
    // Floats are priced by the room they have: a narrower width may leave
    // less beside one another.
    if (width < m_floatsPricedFor) {
        m_floatSteps = unfloatCrowdedFloats(m_document->root(), m_floatBudget, width);
        m_floatsPricedFor = width;
    }
    // The engine's float placing, and its walks through nested inline
    // elements, allocate next to nothing: the making counts what they were
    // priced at.
    WebPageMakingBudget::countSteps(m_floatSteps + m_inlineSteps);
    m_document->render(width);
}

WebPage::~WebPage()
{
    letGoOfTile();
    // The document's elements hold fonts of the container: they go first.
    m_document.reset();
    m_container.reset();
    // Given back once the system has it: a making given the room first ran
    // beside the pages still in this thread's arena.
    returnFreedMemory(m_peakBytes);
    WebPageMakingMemory::shared().freed(m_held, m_freeing);
}

void WebPage::holdMemory(std::int64_t alsoHeld)
{
    // Drawn whatever is held: the page is made; a making waiting for room
    // has the holders let pages go.
    const std::int64_t held = m_madeBytes + alsoHeld;
    WebPageMakingMemory::shared().drawAnyway(held - m_held);
    m_held = held;
}

void WebPage::markFreeing()
{
    if (std::exchange(m_freeing, true))
        return;
    WebPageMakingMemory::shared().freeing(m_held);
}

void WebPage::returnFreedMemory(std::int64_t madeBytes)
{
    // The allocator keeps what a large page freed (hundreds of megabytes,
    // in the making thread's arena) for the process unless asked to give
    // it back; a few milliseconds, on the thread that frees the page. What
    // the page held is what it counted, or what the allocator now holds
    // free: memory freed on other threads (what the main thread drew with)
    // lands there too.
    //
    // The allocator still counts as free what a trim gave back, so what is
    // free is measured from what was free after the last trim (or less, as
    // it was taken again since): trimmed once, a heap with much free would
    // otherwise be trimmed again at every page freed after it.
    static std::atomic<std::int64_t> freeAfterTrim { 0 };
    auto freeNow = [] {
        const struct mallinfo2 held = mallinfo2();
        return std::int64_t(held.fordblks + held.fsmblks);
    };
    std::int64_t free = freeNow();
    std::int64_t since = freeAfterTrim.load();
    if (free < since) {
        freeAfterTrim.store(free);
        since = free;
    }
    if (madeBytes > kReturnFreedMemoryPast || free - since > kReturnFreedMemoryPast) {
        malloc_trim(0);
        freeAfterTrim.store(freeNow());
        ++g_freedMemoryReturns;
    }
}

bool WebPage::layout(double width, double viewportHeight, Parse parsing)
{
    int w = std::max(1, int(std::floor(width)));
    if (!m_document || (!m_needsLayout && w == m_laidOutWidth))
        return true;
    prepareThread();
    // Timed to the end of all it makes for the page, the press index and
    // the paint culling included: the time decides where the next layout
    // may run.
    double (*const clock)() = g_layoutClock.load(std::memory_order_relaxed);
    const double started = clock();
    // On the thread that made it the making goes on, within its budget;
    // elsewhere (the web view's main run loop) nothing may throw.
    std::optional<WebPageMakingBudget> budget;
    if (std::this_thread::get_id() == m_makingThread)
        budget.emplace(
            m_madeBytes, m_makingBudget, m_stop.get(), &m_peakBytes, &m_work, m_keepsDrawn ? &m_held : nullptr);
    m_container->setViewport(w, std::max(1, int(viewportHeight)));
    // The media's styles, when they change, may make boxes again.
    if (m_document->media_changed())
        boundBoxes();
    // Until this layout is done, a paint passes nothing over and a press
    // finds nothing; and one stopped half way leaves the page to be laid out
    // again at any width. The old culling and press index go first: laid
    // out again beside what it holds, a long form has room for little more.
    m_paintCulling.reset();
    m_pressIndex.reset();
    m_laidOutWidth = -1;
    render(w);
    // A word wider than its box (a long link) breaks at the line end: the
    // page is parsed again with such words cut into characters.
    std::unordered_set<std::string> tooWide;
    collectTooWideWords(*m_document->root(), *m_container, tooWide);
    const bool wordsLeftWhole = !tooWide.empty() && parsing == Parse::Never;
    if (!tooWide.empty() && !wordsLeftWhole) {
        m_container->breakWords(tooWide);
        parse();
        if (m_document->media_changed())
            boundBoxes();
        render(w);
    }
    m_pressIndex = makePressIndex();
    m_paintCulling = std::make_unique<WebPaintCulling>(*m_document->root());
    ++m_layouts;
    m_laidOutWidth = w;
    m_needsLayout = false;
    m_width = std::max(m_document->width(), w);
    m_height = std::max(m_document->height(), 0);
    const double measured = g_measuredLayoutSeconds.load();
    m_lastLayoutSeconds = measured >= 0 ? measured : clock() - started;
    return !wordsLeftWhole;
}

namespace {

// The pixels of the last tile a page let go of, for the next tile of any
// page: a new tile's 8.7 MB mapped afresh cost 30 ms of page faults, at a
// page's first frame, after a swap and at a new width. One is kept.
ns::Guarded<std::unique_ptr<cg::RasterContext>>& spareTile()
{
    static ns::Guarded<std::unique_ptr<cg::RasterContext>> spare;
    return spare;
}

// The surface the rows of a tile are painted on before they go into it.
ns::Guarded<std::unique_ptr<cg::RasterContext>>& spareRows()
{
    static ns::Guarded<std::unique_ptr<cg::RasterContext>> spare;
    return spare;
}

// The rectangle grown to the surface's whole pixels, so that a paint
// clipped to it blends no edge into what is already there (as it is under
// a transform that turns).
Rect onWholePixels(const Rect& rect, const cg::AffineTransform& t, double pixelScale)
{
    if (rect.isEmpty() || t.b != 0 || t.c != 0 || t.a <= 0 || t.d <= 0)
        return rect;
    const double sx = t.a * pixelScale, sy = t.d * pixelScale;
    const double ox = t.tx * pixelScale, oy = t.ty * pixelScale;
    const double left = (std::floor(rect.minX() * sx + ox + 1e-6) - ox) / sx;
    const double top = (std::floor(rect.minY() * sy + oy + 1e-6) - oy) / sy;
    const double right = (std::ceil(rect.maxX() * sx + ox - 1e-6) - ox) / sx;
    const double bottom = (std::ceil(rect.maxY() * sy + oy - 1e-6) - oy) / sy;
    return { left, top, right - left, bottom - top };
}

// The engine's clip for a paint of `visible`: whole pixels of the page
// around it.
litehtml::position engineClip(const Rect& visible)
{
    return litehtml::position(int(std::floor(visible.minX())), int(std::floor(visible.minY())),
        int(std::ceil(visible.width())) + 1, int(std::ceil(visible.height())) + 1);
}

}  // namespace

void WebPage::draw(cg::Context& context, const Rect& visible, std::optional<cg::Color> backdrop) const
{
    if (!m_document || m_laidOutWidth < 0 || visible.isEmpty())
        return;
    auto* raster = dynamic_cast<cg::RasterContext*>(&context);
    if (!raster) {
        paint(context, visible);
        return;
    }
    if (backdrop && backdrop->a() < 1)
        backdrop.reset();
    auto sameBackdrop = [&](const std::optional<cg::Color>& other) {
        return backdrop.has_value() == other.has_value()
            && (!backdrop
                || (backdrop->r() == other->r() && backdrop->g() == other->g() && backdrop->b() == other->b()));
    };
    // Pixels per page point: the tile must be as sharp as the surface.
    const auto& t = context.transform();
    double scale = std::hypot(t.a, t.b) * raster->pixelScale();
    const bool current =
        m_tile && m_tile->scale == scale && m_tile->layout == m_layouts && sameBackdrop(m_tile->backdrop);
    // Right of its width the page draws nothing: a view made wider than
    // the page (until the page laid out again at its width replaces it)
    // needs of the tile only what the page covers, not a paint of it all.
    Rect needed = visible;
    needed.size.width = std::clamp(m_width - visible.minX(), 0.0, visible.width());
    if (!current || !m_tile->rect.contains(needed)) {
        // Most of the tile lies ahead in the way the page scrolls, so a
        // steady scroll paints the page again once every two screens or so.
        const double height = visible.height() * kTileScreens;
        const double margin = visible.height() / 4;
        const bool upwards = current && visible.minY() < m_tile->rect.minY();
        double top = upwards ? visible.maxY() + margin - height : visible.minY() - margin;
        top = std::clamp(top, 0.0, std::max(0.0, m_height - height));
        // On a whole pixel, around the whole visible part.
        top = std::floor(std::min(top, visible.minY()) * scale) / scale;
        double bottom = std::ceil(std::max(top + height, visible.maxY()) * scale) / scale;
        Rect area { visible.minX(), top, visible.width(), bottom - top };
        // A scroll paints tile after tile of one size: each on the pixels of
        // the one before, which nothing shows any more; a page's first tile,
        // or one at a new width, on those another page or width left.
        std::unique_ptr<cg::RasterContext> spare;
        if (m_tile) {
            m_tile->image = {};
            spare = std::move(m_tile->surface);
            m_tile.reset();
        }
        if (!spare)
            spare = spareTile().exchange(nullptr);
        // Its rows are painted as frames show them (paintRowsShowing): what
        // the spare left there is never shown, so none of it is cleared.
        auto tile = cg::RasterContext::makeReusing(area.size, scale, std::move(spare), cg::Bitmap::Reused::AsLeft);
        if (!tile) {
            paint(context, visible);
            return;
        }
        tile->translate(-area.minX(), -area.minY());
        cg::Image image = tile->sharedImage(backdrop.has_value());
        m_tile = Tile { std::move(tile), std::move(image), area, scale, m_layouts, backdrop, {}, {}, area.minY(),
            area.minY() };
    }
    if (!paintRowsShowing(visible)) {
        letGoOfTile();
        paint(context, visible);
        return;
    }
    if (drawTypedFieldAlone(*raster, visible))
        return;
    showTypedText();
    context.save();
    context.clipToRect(visible);
    context.drawImage(m_tile->image, m_tile->rect);
    context.restore();
}

bool WebPage::paintRowsShowing(const Rect& visible) const
{
    Tile& tile = *m_tile;
    // On the tile's whole pixels.
    const double origin = tile.rect.minY();
    auto rowAbove = [&](double y) {
        return std::max(origin, origin + std::floor((y - origin) * tile.scale + 1e-6) / tile.scale);
    };
    auto rowBelow = [&](double y) {
        return std::min(tile.rect.maxY(), origin + std::ceil((y - origin) * tile.scale - 1e-6) / tile.scale);
    };
    const double top = rowAbove(visible.minY());
    const double bottom = rowBelow(visible.maxY());
    if (top >= bottom)
        return true;
    if (tile.paintedTop >= tile.paintedBottom) {
        if (!paintRows(top, bottom))
            return false;
        tile.paintedTop = top;
        tile.paintedBottom = bottom;
        return true;
    }
    // The painted rows stay one run; a scroll paints a quarter screen
    // ahead, so most wheel steps paint nothing.
    const double ahead = visible.height() / 4;
    if (top < tile.paintedTop) {
        const double from = rowAbove(top - ahead);
        if (!paintRows(from, tile.paintedTop))
            return false;
        tile.paintedTop = from;
    }
    if (bottom > tile.paintedBottom) {
        const double to = rowBelow(bottom + ahead);
        if (!paintRows(tile.paintedBottom, to))
            return false;
        tile.paintedBottom = to;
    }
    return true;
}

bool WebPage::paintRows(double top, double bottom) const
{
    Tile& tile = *m_tile;
    // Cairo draws a line of glyphs cut by the edge of a clip or a surface
    // a little differently from one it draws whole (a row of a glyph's ink
    // may go). The rows are painted, half a screen at a time, on a surface
    // of their own reaching past them by more than the page's tallest line,
    // whose edges then cut no glyph they show, and copied into the tile.
    const double reach =
        std::ceil(std::max<double>(WebPaintCulling::kMargin, m_container->tallestLine()) * tile.scale) / tile.scale;
    const double most = std::ceil(tile.rect.height() / (2 * kTileScreens) * tile.scale) / tile.scale;
    const Size size { tile.rect.width(), most + 2 * reach };
    auto rows =
        cg::RasterContext::makeReusing(size, tile.scale, spareRows().exchange(nullptr), cg::Bitmap::Reused::AsLeft);
    if (!rows)
        return false;
    cg::RasterContext& surface = *tile.surface;
    for (double from = top; from < bottom;) {
        const double to = std::min(bottom, from + most);
        const Rect shown { tile.rect.minX(), from, tile.rect.width(), to - from };
        const Rect around = shown.insetBy(0, -reach);
        rows->save();
        rows->translate(-around.minX(), -around.minY());
        if (tile.backdrop) {
            rows->setFillColor(*tile.backdrop);
            rows->fillRect(around);
            for (auto& [field, bare] : paintTakingBareFields(*rows, around, shown))
                tile.bareFields.insert_or_assign(field, std::move(bare));
        } else {
            rows->clearRect(around);
            paint(*rows, around);
        }
        rows->restore();
        surface.save();
        surface.clipToRect(shown);
        if (!tile.backdrop)
            surface.clearRect(shown);
        surface.drawImage(rows->sharedImage(tile.backdrop.has_value()), { around.origin, size });
        surface.restore();
        from = to;
    }
    spareRows().set(std::move(rows));
    return true;
}

bool WebPage::drawTypedFieldAlone(cg::RasterContext& surface, const Rect& visible) const
{
    if (m_tile->typedFields.size() != 1)
        return false;
    // The tile's pixels fall one for one on the surface's: the field's box
    // and text land on the same pixels either way.
    const auto& t = surface.transform();
    const double pixels = surface.pixelScale();
    auto whole = [](double v) { return std::fabs(v - std::round(v)) < 1e-6; };
    if (t.b != 0 || t.c != 0 || t.a != t.d || !whole((t.a * m_tile->rect.minX() + t.tx) * pixels)
        || !whole((t.d * m_tile->rect.minY() + t.ty) * pixels))
        return false;
    const int field = *m_tile->typedFields.begin();
    auto frame = fieldFrame(field);
    auto inverse = t.inverted();
    if (!frame || !inverse)
        return false;
    const auto onTile = cg::AffineTransform::translation(-m_tile->rect.minX(), -m_tile->rect.minY());
    Rect area = onWholePixels(frame->intersection(m_tile->rect), onTile, m_tile->scale);
    // A hair's breadth: the two are the same pixels' edges, worked out
    // from different numbers.
    const Rect shown = inverse->apply(surface.clipBounds()).intersection(visible);
    if (area.isEmpty() || !area.insetBy(-1e-6, -1e-6).contains(shown))
        return false;
    const BareField& bare = bareField(field, area);
    if (!bare.alone)
        return false;
    surface.save();
    surface.clipToRect(visible);
    surface.drawImage(bare.image, bare.area);
    drawFieldText(surface, field, bare, area);
    surface.restore();
    return true;
}

void WebPage::showTypedText() const
{
    cg::RasterContext& tile = *m_tile->surface;
    const auto onTile = cg::AffineTransform::translation(-m_tile->rect.minX(), -m_tile->rect.minY());
    try {
        for (int field : m_tile->typedFields) {
            auto frame = fieldFrame(field);
            if (!frame)
                continue;
            Rect area = onWholePixels(frame->intersection(m_tile->rect), onTile, m_tile->scale);
            if (area.isEmpty())
                continue;
            const BareField& bare = bareField(field, area);
            tile.save();
            tile.clipToRect(area);
            if (bare.alone) {
                tile.drawImage(bare.image, bare.area);
                drawFieldText(tile, field, bare, area);
            } else {
                tile.setFillColor(*m_tile->backdrop);
                tile.fillRect(area);
                paint(tile, area);
            }
            tile.restore();
        }
    } catch (...) {
        // A tile left half mended (and its clip laid down) is painted
        // afresh at the next draw.
        letGoOfTile();
        throw;
    }
    m_tile->typedFields.clear();
}

std::map<int, WebPage::BareField> WebPage::paintTakingBareFields(
    cg::RasterContext& surface, const Rect& area, const Rect& rows) const
{
    // All of the surface, whatever part of it the paint covers: a bare box
    // is cut from its pixels one for one.
    const Rect surfaceRect { area.origin, surface.size() };
    // The areas as bareField() works them out, so a key finds them.
    const auto onTile = cg::AffineTransform::translation(-m_tile->rect.minX(), -m_tile->rect.minY());
    std::vector<int> fields;
    std::vector<WebPageContainer::WatchedField> watched;
    // Those the tile may show, from the layout's own index: not each of
    // the page's fields (a form of 32,000 took 7 ms more a tile).
    const auto met = m_pressIndex
        ? m_pressIndex->targetsMeeting(int(std::floor(rows.minY())), int(std::ceil(rows.maxY())))
        : std::vector<const WebPressIndex::Target*>();
    for (const WebPressIndex::Target* target : met) {
        if (target->kind != WebPressIndex::Target::Kind::TextField)
            continue;
        const int field = target->index;
        auto* input = textField(field);
        auto* text = input ? input->textChild() : nullptr;
        auto frame = fieldFrame(field);
        if (!text || !frame)
            continue;
        Rect area = onWholePixels(frame->intersection(rows), onTile, m_tile->scale);
        if (area.isEmpty())
            continue;
        fields.push_back(field);
        watched.push_back({ text, area });
    }
    m_container->watchFields(std::move(watched), surface, surfaceRect);
    try {
        paint(surface, area);
    } catch (...) {
        m_container->takeWatchedFields();
        throw;
    }
    std::map<int, BareField> bareFields;
    watched = m_container->takeWatchedFields();
    for (std::size_t i = 0; i < watched.size(); ++i) {
        auto& seen = watched[i].seen;
        if (!seen.reached || !watched[i].bare)
            continue;
        const bool alone = !seen.paintedOver;
        bareFields.emplace(fields[i],
            BareField { watched[i].area, alone ? std::move(*watched[i].bare) : cg::Image {}, alone, seen.x, seen.y,
                std::move(seen.clips) });
    }
    return bareFields;
}

const WebPage::BareField& WebPage::bareField(int field, const Rect& area) const
{
    auto made = m_tile->bareFields.find(field);
    if (made != m_tile->bareFields.end() && made->second.area == area)
        return made->second;
    BareField bare { area, {}, false, 0, 0, {} };
    auto* input = textField(field);
    auto* text = input ? input->textChild() : nullptr;
    auto context = text && !area.isEmpty() ? cg::RasterContext::make(area.size, m_tile->scale) : nullptr;
    if (context) {
        context->translate(-area.minX(), -area.minY());
        context->setFillColor(*m_tile->backdrop);
        context->fillRect(area);
        m_container->leaveOutText(*text, area);
        try {
            paint(*context, area);
        } catch (...) {
            m_container->leftOutText();
            throw;
        }
        WebPageContainer::LeftOutText leftOut = m_container->leftOutText();
        bare.alone = leftOut.reached && !leftOut.paintedOver;
        bare.textX = leftOut.x;
        bare.textY = leftOut.y;
        bare.clips = std::move(leftOut.clips);
        if (bare.alone)
            bare.image = context->sharedImage(true);
    }
    return m_tile->bareFields.insert_or_assign(field, std::move(bare)).first->second;
}

void WebPage::drawFieldText(cg::Context& context, int field, const BareField& bare, const Rect& visible) const
{
    auto* input = textField(field);
    auto* text = input ? input->textChild() : nullptr;
    if (!text)
        return;
    litehtml::position clip = engineClip(visible);
    context.save();
    m_container->beginDrawing(context);
    m_container->setClips(bare.clips);
    text->draw(reinterpret_cast<litehtml::uint_ptr>(&context), bare.textX, bare.textY, &clip);
    m_container->endDrawing();
    context.restore();
}

void WebPage::paint(cg::Context& context, const Rect& visible) const
{
    litehtml::position clip = engineClip(visible);
    context.save();
    context.clipToRect(visible);
    m_container->beginDrawing(context);
    const auto passed = m_paintCulling ? m_paintCulling->passOutside(visible.minY(), visible.maxY())
                                       : WebPaintCulling::Passed();
    m_document->draw(reinterpret_cast<litehtml::uint_ptr>(&context), 0, 0, &clip);
    m_container->endDrawing();
    context.restore();
}

void WebPageTestAccess::setMeasuredLayoutSeconds(double seconds) { g_measuredLayoutSeconds.store(seconds); }

void WebPageTestAccess::setLayoutClock(double (*clock)())
{
    g_layoutClock.store(clock ? clock : threadProcessorSeconds);
}

void WebPageTestAccess::paintEveryElement(WebPage& page, cg::Context& context, const Rect& area)
{
    if (!page.m_document || page.m_laidOutWidth < 0)
        return;
    auto culling = std::move(page.m_paintCulling);
    page.paint(context, area);
    page.m_paintCulling = std::move(culling);
}

std::optional<WebPage::Drawn> WebPage::lastDrawn() const
{
    if (!m_tile || !m_tile->surface || m_tile->paintedTop >= m_tile->paintedBottom)
        return std::nullopt;
    // The rows painted: the others hold what the tile's pixels held before.
    const Rect painted { m_tile->rect.minX(), m_tile->paintedTop, m_tile->rect.width(),
        m_tile->paintedBottom - m_tile->paintedTop };
    auto copy = cg::RasterContext::make(painted.size, m_tile->scale);
    if (!copy)
        return std::nullopt;
    copy->translate(-painted.minX(), -painted.minY());
    copy->drawImage(m_tile->image, m_tile->rect);
    return Drawn { copy->sharedImage(m_tile->backdrop.has_value()), painted };
}

void WebPage::forgetDrawing()
{
    m_container->forgetDrawnWords();
    letGoOfTile();
}

void WebPage::letGoOfTile() const
{
    if (!m_tile)
        return;
    // What shares its pixels goes first, so that they are free for the next.
    m_tile->image = {};
    m_tile->bareFields.clear();
    if (m_tile->surface)
        spareTile().set(std::move(m_tile->surface));
    m_tile.reset();
}

void WebPage::setImage(const std::string& url, std::optional<cg::Image> image)
{
    m_container->setImage(url, std::move(image));
    m_needsLayout = true;
}

int WebPageTestAccess::boxNesting(const WebPage& page)
{
    return page.m_document
        ? walkBoxes(page.m_document->root(), [](litehtml::element& element, int, int) { return laysOutContentAgain(element); })
        : 0;
}

WebPageTestAccess::TreeShape WebPageTestAccess::treeShape(const WebPage& page)
{
    TreeShape shape;
    if (!page.m_document)
        return shape;
    walkBoxes(page.m_document->root(), [&shape](litehtml::element& element, int, int depth) {
        ++shape.elements;
        shape.floats += element.get_float() != litehtml::float_none;
        shape.depth = std::max(shape.depth, depth + 1);
        return false;
    });
    return shape;
}

std::vector<std::string> WebPageTestAccess::listMarkers(const WebPage& page)
{
    std::vector<std::string> markers;
    if (!page.m_document)
        return markers;
    walkBoxes(page.m_document->root(), [&markers](litehtml::element& element, int, int) {
        if (auto* item = dynamic_cast<WebListItem*>(&element); item && item->isNumbered())
            markers.push_back(item->markerText());
        return false;
    });
    return markers;
}

const std::string& WebPage::title() const { return m_container->title(); }

std::string WebPage::text() const
{
    std::string text;
    if (!m_document)
        return text;
    // Depth first without recursion, shown elements only.
    std::vector<litehtml::element::ptr> pending { m_document->root() };
    while (!pending.empty()) {
        auto element = std::move(pending.back());
        pending.pop_back();
        if (!element || element->get_display() == litehtml::display_none)
            continue;
        std::size_t count = element->get_children_count();
        if (count == 0) {
            litehtml::tstring piece;
            element->get_text(piece);
            for (char c : piece) {
                bool space = std::isspace(static_cast<unsigned char>(c));
                if (!space)
                    text += c;
                else if (!text.empty() && text.back() != ' ')
                    text += ' ';
            }
            continue;
        }
        for (std::size_t k = count; k > 0; --k)
            pending.push_back(element->get_child(int(k - 1)));
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

namespace {

// The fields a form sends, in document order.
net::FormEncoder::Fields formFields(const litehtml::element::ptr& form, const litehtml::element::ptr& submitter)
{
    net::FormEncoder::Fields fields;
    std::vector<litehtml::element::ptr> pending { form };
    while (!pending.empty()) {
        auto element = std::move(pending.back());
        pending.pop_back();
        std::string tag = tagName(element);
        const char* name = element->get_attr("name");
        if (auto* input = dynamic_cast<WebFormInput*>(element.get())) {
            // A field one types into sends what it holds (WebFormInput::value).
            if (input->isSubmitted() && input->takesTyping())
                fields.emplace_back(name, input->value());
            else if (input->isSubmitted())
                fields.emplace_back(name,
                    element->get_attr("value", input->type() == "checkbox" || input->type() == "radio" ? "on" : ""));
            else if (element == submitter && name && *name)
                fields.emplace_back(name, element->get_attr("value", ""));
            continue;
        }
        if (tag == "textarea" && name && *name) {
            litehtml::tstring value;
            element->get_text(value);
            fields.emplace_back(name, value);
            continue;
        }
        if (tag == "select" && name && *name) {
            litehtml::element::ptr chosen;
            for (std::size_t k = 0; k < element->get_children_count(); ++k) {
                auto option = element->get_child(int(k));
                if (tagName(option) != "option")
                    continue;
                if (!chosen || option->get_attr("selected"))
                    chosen = option;
                if (option->get_attr("selected"))
                    break;
            }
            if (chosen) {
                litehtml::tstring label;
                chosen->get_text(label);
                fields.emplace_back(name, chosen->get_attr("value", label.c_str()));
            }
            continue;
        }
        if (tag == "button" && element == submitter && name && *name)
            fields.emplace_back(name, element->get_attr("value", ""));
        for (std::size_t k = element->get_children_count(); k > 0; --k)
            pending.push_back(element->get_child(int(k - 1)));
    }
    return fields;
}

}  // namespace

namespace {

// Whether a press on the element sends its form.
bool submitsForm(const litehtml::element& element)
{
    if (auto* input = dynamic_cast<const WebFormInput*>(&element))
        return input->submits();
    const char* tag = element.get_tagName();
    return tag && std::strcmp(tag, "button") == 0
        && !equalsIgnoringCase(element.get_attr("type", "submit"), "button")
        && !equalsIgnoringCase(element.get_attr("type", "submit"), "reset");
}

// The element's hit boxes as the engine tests a press against them: an
// inline element's boxes on its lines, another's border box; in the
// coordinates of its parent's content, whose origin is `origin` on the
// page.
void addHitBoxes(litehtml::element& element, litehtml::position origin, std::vector<WebPressIndex::Box>& boxes)
{
    litehtml::position::vector placed;
    const auto display = element.get_display();
    if (display == litehtml::display_inline || display == litehtml::display_table_row)
        element.get_inline_boxes(placed);
    else
        placed.push_back(borderBoxOf(element));
    for (const auto& box : placed)
        boxes.push_back({ placeOnPage(origin.x, box.left()), placeOnPage(origin.y, box.top()),
            placeOnPage(origin.x, (long long)box.x + box.width),
            placeOnPage(origin.y, (long long)box.y + box.height) });
}

// The borders as the page's style gives them: their colours and styles,
// which the engine keeps to itself.
struct StyledBorders : litehtml::html_tag {
    static const litehtml::css_borders* of(litehtml::element& element)
    {
        auto* tag = dynamic_cast<litehtml::html_tag*>(&element);
        return tag ? &(tag->*(&StyledBorders::m_css_borders)) : nullptr;
    }
};

// What of an element's own paint hides what lies under it: its background
// where it is of a colour without transparency (the engine draws a root's
// or a body's where it says), the borders of such a colour, an image's
// picture (or the box shown for it until it comes).
void addOpaqueBoxes(litehtml::element& element, litehtml::position origin, std::vector<WebPressIndex::Box>& boxes)
{
    const litehtml::background* background = element.get_background();
    const bool filled = background && background->m_color.alpha == 255;
    const litehtml::margins borders = element.get_borders();
    const bool bordered = borders.left > 0 || borders.top > 0 || borders.right > 0 || borders.bottom > 0;
    const char* tag = element.get_tagName();
    const char* source = tag && std::strcmp(tag, "img") == 0 ? element.get_attr("src") : nullptr;
    // Most of a page paints nothing opaque of its own: its words do.
    if (!filled && !bordered && !(source && *source))
        return;
    const std::size_t first = boxes.size();
    addHitBoxes(element, origin, boxes);
    const std::size_t last = boxes.size();
    const litehtml::margins padding = element.get_paddings();
    const auto display = element.get_display();
    const bool onLines = display == litehtml::display_inline || display == litehtml::display_table_row;
    const litehtml::css_borders* styled = bordered ? StyledBorders::of(element) : nullptr;
    auto drawn = [](const litehtml::css_border& border, int width) {
        return width > 0 && border.style != litehtml::border_style_none && border.style != litehtml::border_style_hidden
            && border.color.alpha == 255;
    };
    for (std::size_t k = first; k < last; ++k) {
        const WebPressIndex::Box box = boxes[k];
        if (filled) {
            // Its background reaches its border box, or as far in as the
            // style clips it.
            WebPressIndex::Box fill = box;
            if (background->m_clip != litehtml::background_box_border) {
                fill = { fill.left + borders.left, fill.top + borders.top, fill.right - borders.right,
                    fill.bottom - borders.bottom };
                if (background->m_clip == litehtml::background_box_content)
                    fill = { fill.left + padding.left, fill.top + padding.top, fill.right - padding.right,
                        fill.bottom - padding.bottom };
            }
            boxes.push_back(fill);
        }
        if (!styled)
            continue;
        // On lines, the left border is drawn on the first box and the
        // right one on the last.
        if (drawn(styled->top, borders.top))
            boxes.push_back({ box.left, box.top, box.right, box.top + borders.top });
        if (drawn(styled->bottom, borders.bottom))
            boxes.push_back({ box.left, box.bottom - borders.bottom, box.right, box.bottom });
        if (drawn(styled->left, borders.left) && (!onLines || k == first))
            boxes.push_back({ box.left, box.top, box.left + borders.left, box.bottom });
        if (drawn(styled->right, borders.right) && (!onLines || k + 1 == last))
            boxes.push_back({ box.right - borders.right, box.top, box.right, box.bottom });
    }
    if (source && *source) {
        const litehtml::position& pos = element.get_position();
        boxes.push_back({ placeOnPage(origin.x, pos.x), placeOnPage(origin.y, pos.y),
            placeOnPage(origin.x, (long long)pos.x + pos.width),
            placeOnPage(origin.y, (long long)pos.y + pos.height) });
    }
    boxes.erase(boxes.begin() + std::ptrdiff_t(first), boxes.begin() + std::ptrdiff_t(last));
}

// Files what a press may find, as the page is painted: each target's boxes
// and those of what it holds (a press finds the innermost element and
// walks out to a target), and what else is drawn opaque over them.
class PressBoxes final : public WebPaintWalk::Visitor {
public:
    PressBoxes(WebPressIndex& index, const std::unordered_map<const litehtml::element*, std::uint32_t>& targets)
        : m_index(index)
        , m_targets(targets)
    {
        for (const auto& [element, target] : targets)
            if (const char* tag = element->get_tagName())
                m_firstLetters.set(static_cast<unsigned char>(*tag));
    }

    std::uint32_t markOf(litehtml::element& element, std::uint32_t around) override
    {
        // Most elements are told apart by their tag's first letter alone.
        const char* tag = element.get_tagName();
        if (!tag || !m_firstLetters.test(static_cast<unsigned char>(*tag)))
            return around;
        auto found = m_targets.find(&element);
        return found == m_targets.end() ? around : found->second;
    }

    void drawn(const WebPaintWalk::Drawn& drawn) override
    {
        m_boxes.clear();
        if (drawn.mark != WebPaintWalk::kUnmarked)
            addHitBoxes(*drawn.element, drawn.origin, m_boxes);
        else
            addOpaqueBoxes(*drawn.element, drawn.origin, m_boxes);
        for (WebPressIndex::Box box : m_boxes) {
            if (drawn.clip)
                box = WebPaintWalk::clipped(box, *drawn.clip);
            if (drawn.mark != WebPaintWalk::kUnmarked)
                m_index.addBox(drawn.mark, box);
            else
                m_index.addCover(box);
        }
    }

private:
    WebPressIndex& m_index;
    const std::unordered_map<const litehtml::element*, std::uint32_t>& m_targets;
    std::bitset<256> m_firstLetters;
    std::vector<WebPressIndex::Box> m_boxes;
};

}  // namespace

std::optional<WebPressIndex::Target> WebPage::linkTarget(const litehtml::element& element) const
{
    const char* tag = element.get_tagName();
    const char* href = tag && std::strcmp(tag, "a") == 0 ? element.get_attr("href") : nullptr;
    if (!href)
        return std::nullopt;
    // No script runs, so a script link does nothing. The reference is
    // resolved when it is tapped: resolving every link of an article took
    // 4 % of its making.
    std::string_view reference(href);
    while (!reference.empty() && std::isspace(static_cast<unsigned char>(reference.front())))
        reference.remove_prefix(1);
    if (reference.empty() || equalsIgnoringCase(reference.substr(0, 11), "javascript:"))
        return WebPressIndex::Target {};
    return WebPressIndex::Target { WebPressIndex::Target::Kind::Link, -1, std::string(reference) };
}

std::optional<WebPage::Navigation> WebPage::navigationAt(Point point) const
{
    if (!m_document || m_laidOutWidth < 0)
        return std::nullopt;
    int x = int(std::floor(point.x)), y = int(std::floor(point.y));
    auto hit = m_document->root()->get_element_by_point(x, y, x, y);
    for (auto element = hit; element; element = element->parent()) {
        if (auto link = linkTarget(*element))
            return navigation(*link);
        if (submitsForm(*element))
            return formSubmission(element, element);
    }
    return std::nullopt;
}

std::shared_ptr<const WebPressIndex> WebPage::makePressIndex()
{
    auto index = std::make_shared<WebPressIndex>();
    m_submitters.clear();
    if (!m_document || !m_document->root())
        return index;
    litehtml::element* root = m_document->root().get();
    // The targets, in document order: what a paint of some rows may draw
    // is found in that order.
    std::unordered_map<const litehtml::element*, std::uint32_t> targets;
    for (const auto& weak : m_container->pressable()) {
        auto element = weak.lock();
        if (!element)
            continue;
        // One the parse left out of its tree is not on the page.
        auto top = element;
        while (top->parent())
            top = top->parent();
        if (top.get() != root)
            continue;
        // Counted hidden or not, in document order, as navigation() counts.
        std::optional<WebPressIndex::Target> target;
        if (submitsForm(*element)) {
            target = WebPressIndex::Target { WebPressIndex::Target::Kind::Submitter, int(m_submitters.size()), {} };
            m_submitters.push_back(element);
        } else if (auto* input = dynamic_cast<WebFormInput*>(element.get()); input && input->takesTyping()) {
            target = WebPressIndex::Target { WebPressIndex::Target::Kind::TextField, input->index(), {} };
        } else {
            target = linkTarget(*element);
        }
        if (target)
            targets.emplace(element.get(), std::uint32_t(index->addTarget(std::move(*target))));
    }
    // What is hidden is not painted, nor found.
    PressBoxes boxes(*index, targets);
    WebPaintWalk::walk(*root, boxes);
    index->finish();
    return index;
}

std::optional<WebPage::Navigation> WebPage::navigation(const WebPressIndex::Target& target) const
{
    using Kind = WebPressIndex::Target::Kind;
    if (target.kind == Kind::Link) {
        // An unusable reference, or one resolved to a script, does nothing.
        std::string url = m_container->resolve(target.url);
        if (url.empty() || equalsIgnoringCase(std::string_view(url).substr(0, 11), "javascript:"))
            return std::nullopt;
        return Navigation { Navigation::Kind::Link, std::move(url) };
    }
    if (target.kind != Kind::Submitter || !m_document)
        return std::nullopt;
    // The n-th submitting control in document order, as the index counted.
    if (target.index < 0 || std::size_t(target.index) >= m_submitters.size())
        return std::nullopt;
    auto submitter = m_submitters[std::size_t(target.index)].lock();
    return submitter ? formSubmission(submitter, submitter) : std::nullopt;
}

std::optional<WebPage::Navigation> WebPage::formSubmission(
    const litehtml::element::ptr& inside, const litehtml::element::ptr& submitter) const
{
    auto form = inside->parent();
    while (form && tagName(form) != "form")
        form = form->parent();
    if (!form)
        return std::nullopt;
    std::string action = m_container->resolve(form->get_attr("action", ""));
    if (action.empty())
        action = m_container->resolve(m_container->baseURL());
    if (action.empty())
        return std::nullopt;
    // The fields replace the action's own query, as a GET form does.
    action = action.substr(0, action.find_first_of("?#"));
    std::string query = net::FormEncoder::encode(formFields(form, submitter));
    return Navigation { Navigation::Kind::Form, query.empty() ? action : action + "?" + query };
}

litehtml::element::ptr WebPage::findInput(const std::function<bool(const WebFormInput&)>& matches) const
{
    if (!m_document)
        return nullptr;
    for (const auto& weak : m_container->pressable()) {
        auto element = weak.lock();
        if (auto* input = dynamic_cast<WebFormInput*>(element.get()); input && element->parent() && matches(*input))
            return element;
    }
    return nullptr;
}

WebFormInput* WebPage::textField(int field) const
{
    if (!m_document)
        return nullptr;
    auto element = m_container->input(field);
    auto* input = dynamic_cast<WebFormInput*>(element.get());
    return input && element->parent() && input->takesTyping() ? input : nullptr;
}

std::optional<int> WebPage::textFieldAt(Point point) const
{
    if (!m_document || m_laidOutWidth < 0)
        return std::nullopt;
    int x = int(std::floor(point.x)), y = int(std::floor(point.y));
    for (auto element = m_document->root()->get_element_by_point(x, y, x, y); element; element = element->parent())
        if (auto* input = dynamic_cast<WebFormInput*>(element.get()))
            return input->takesTyping() ? std::optional(input->index()) : std::nullopt;
    return std::nullopt;
}

std::optional<int> WebPage::textFieldNamed(const std::string& name) const
{
    auto element = findInput(
        [&name](const WebFormInput& input) { return input.takesTyping() && name == input.get_attr("name", ""); });
    return element ? std::optional(static_cast<WebFormInput*>(element.get())->index()) : std::nullopt;
}

std::string WebPage::fieldText(int field) const
{
    auto* input = textField(field);
    return input ? input->value() : std::string();
}

void WebPage::setFieldText(int field, std::string text)
{
    auto* input = textField(field);
    if (!input)
        return;
    m_container->setTypedText(field, std::move(text));
    // The field's box does not depend on its text: shown in place, with no
    // parse or layout, so that typing shows at once on any page.
    input->showValue();
    // Over a see-through tile the field's old text would show.
    if (m_tile && m_tile->backdrop) {
        m_tile->typedFields.insert(field);
        // Another field's bare box shows this one's text where they meet.
        if (auto frame = fieldFrame(field))
            std::erase_if(m_tile->bareFields,
                [&](const auto& bare) { return bare.first != field && bare.second.area.intersects(*frame); });
    } else {
        letGoOfTile();
    }
}

const std::map<int, std::string>& WebPage::typedText() const { return m_container->typed(); }

std::optional<Rect> WebPage::fieldFrame(int field) const
{
    auto* input = textField(field);
    if (!input || m_laidOutWidth < 0)
        return std::nullopt;
    // Its content box with the padding and border around it.
    litehtml::position box = placedOnPage(*input);
    return Rect { double(box.x - input->content_margins_left()), double(box.y - input->content_margins_top()),
        double(box.width + input->content_margins_width()), double(box.height + input->content_margins_height()) };
}

std::optional<Rect> WebPage::caretRect(int field) const
{
    auto* input = textField(field);
    if (!input || m_laidOutWidth < 0)
        return std::nullopt;
    litehtml::position box = placedOnPage(*input);
    return TextCaret::at(box.x + input->caretOffset(), box.y, box.height);
}

std::optional<WebPage::Navigation> WebPage::submission(int field) const
{
    auto* input = textField(field);
    return input ? formSubmission(input->shared_from_this(), nullptr) : std::nullopt;
}

}  // namespace ui
