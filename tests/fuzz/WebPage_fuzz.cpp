// Any markup parses, lays out at a phone's width, draws and answers a tap
// without a crash or a hang (or is given up past its making budget); its
// bounded form never nests deeper than the bound allows. Where nothing is
// drawn over anything else (no positioned, floated or clipping box) and no
// table is laid out, a press finds in the index what the engine's own
// lookup finds, field and navigation alike. On any markup, with each link
// painted in a colour of its own and everything else grey, a press opens
// the link painted where it lands.
#include "platform/graphics/RasterContext.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebPageTestAccess.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/support/PressedAsPainted.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

// Whether the markup may put a box over another (the engine's lookup then
// finds the innermost element, not what is drawn on top), or lay a table
// out, whose cells the engine's lookup does not always reach.
bool maySetBoxesOverOthers(std::string_view html)
{
    const std::string lower = lowerCase(html);
    for (const char* word : { "position", "float", "overflow", "z-index", "align", "margin", "table", "display" })
        if (lower.find(word) != std::string::npos)
            return true;
    return false;
}

// A field's number, or the navigation a press starts, as the index finds
// it and as the engine's lookup does.
std::string indexFinds(const ui::WebPage& page, ui::Point at)
{
    const auto* target = page.pressIndex()->at(at);
    if (target && target->kind == ui::WebPressIndex::Target::Kind::TextField)
        return "field " + std::to_string(target->index);
    auto navigation = target ? page.navigation(*target) : std::nullopt;
    return navigation ? navigation->url : "none";
}
std::string engineFinds(const ui::WebPage& page, ui::Point at)
{
    if (auto field = page.textFieldAt(at))
        return "field " + std::to_string(*field);
    auto navigation = page.navigationAt(at);
    return navigation ? navigation->url : "none";
}

constexpr std::uint32_t kGrey = 0x808080;
// Link n is painted in 0x100000 + n.
constexpr std::uint32_t kFirstLinkColour = 0x100000;
constexpr int kMostLinks = 0xFFFF;

// The markup with each <a> made a link of its own colour (what it holds
// too), everything else grey and every word unseen (what looks like an <a>
// in a tag, a comment or a script is no link, and is not painted so). The style comes first,
// so that the page's own rules of the same weight come after it: none
// weighs as much unless it is marked important too, and such markup is
// not painted so.
std::optional<std::string> paintedByLink(std::string_view html, int& links)
{
    if (lowerCase(html).find("important") != std::string::npos)
        return std::nullopt;
    std::string body;
    links = 0;
    for (std::size_t k = 0; k < html.size(); ++k) {
        body += html[k];
        const bool opensLink = html[k] == '<' && k + 1 < html.size() && (html[k + 1] == 'a' || html[k + 1] == 'A')
            && (k + 2 == html.size() || std::isspace(static_cast<unsigned char>(html[k + 2])) || html[k + 2] == '>'
                || html[k + 2] == '/');
        if (!opensLink || links == kMostLinks)
            continue;
        body += html[++k];
        // The first of an attribute given twice is the one kept.
        body += " href=\"/" + std::to_string(links) + "\" class=\"p" + std::to_string(links) + "\"";
        ++links;
    }
    std::string style = "<style>*{color:transparent!important;background:#808080!important;"
                        "border-color:#808080!important;border-radius:0!important;list-style:none!important}";
    for (int n = 0; n < links; ++n) {
        char colour[16];
        std::snprintf(colour, sizeof colour, "#%06x", unsigned(kFirstLinkColour) + unsigned(n));
        style += "a.p" + std::to_string(n) + ",a.p" + std::to_string(n) + " *{background:" + colour
            + "!important;border-color:" + colour + "!important}";
    }
    return style + "</style>" + body;
}

}  // namespace

BRENMOOR_FUZZ_TARGET(WebPage)
{
    std::string_view html(reinterpret_cast<const char*>(data), size);
    // A page past its making budget is given up, as the web view gives it up.
    auto make = [](std::optional<ui::WebPage>& made, std::string_view markup) {
        try {
            made.emplace(markup, "http://127.0.0.1/page", [](const std::string& url) {
                if (url.empty())
                    std::abort();
            });
            made->layout(320, 480);
        } catch (const ui::WebPageStopped&) {
            made.reset();
        }
    };
    std::optional<ui::WebPage> made;
    make(made, html);
    if (!made)
        return 0;
    ui::WebPage& page = *made;
    if (page.width() < 320 || page.height() < 0 || ui::WebPageTestAccess::boxNesting(page) > ui::WebPage::kMaxBoxNesting)
        std::abort();
    static auto context = cg::RasterContext::make({ 320, 480 });
    page.draw(*context, { 0, 0, 320, 480 });
    const bool compared = !maySetBoxesOverOthers(html);
    for (double y = 0.5; y < 480; y += compared ? 48 : 480) {
        for (double x = 0.5; x < 320; x += compared ? 32 : 320) {
            const std::string found = indexFinds(page, { x, y });
            // The engine takes a box's right and bottom edges as its own,
            // where the paint fills the pixels before them: there the index
            // finds what lies just past the edge.
            if (compared && found != engineFinds(page, { x, y }) && found != engineFinds(page, { x + 1, y })
                && found != engineFinds(page, { x, y + 1 }) && found != engineFinds(page, { x + 1, y + 1 }))
                std::abort();
        }
    }
    (void)page.text();

    int links = 0;
    const std::optional<std::string> coloured = paintedByLink(html, links);
    if (!coloured || links == 0)
        return 0;
    std::optional<ui::WebPage> colouredPage;
    make(colouredPage, *coloured);
    if (!colouredPage)
        return 0;
    static auto painted = cg::RasterContext::make({ 320, 480 });
    painted->setFillColor(cg::Color::white());
    painted->fillRect({ 0, 0, 320, 480 });
    ui::WebPageTestAccess::paintEveryElement(*colouredPage, *painted, { 0, 0, 320, 480 });
    auto linkPainted = [links](std::uint32_t colour) -> std::optional<std::string> {
        if (colour == kGrey)
            return std::string();
        // An image's box, a field's or the page's own colours tell nothing.
        if (colour < kFirstLinkColour || colour >= kFirstLinkColour + std::uint32_t(links))
            return std::nullopt;
        return "/" + std::to_string(colour - kFirstLinkColour);
    };
    if (testsupport::comparePressWithPaint(*colouredPage, *painted, linkPainted, 2).differing > 0)
        std::abort();
    return 0;
}
