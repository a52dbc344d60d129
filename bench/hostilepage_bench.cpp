// One page of each hostile family (selectors that backtrack,
// list numbers, formatting elements around table cells outside a table,
// style work that grows as a square, long values copied into every
// element, end tags that make elements, distinct fonts, many classes,
// distinct attribute names, floats in one block, floats in table cells,
// floats with no room beside each other, floats of text, inline elements
// and blocks nested deep around many words,
// comments and what the parser reads as comments, end tags that close
// nothing), formatting elements the parser carries into every block with
// their attributes, bad bytes and stray end tags (each once an error in the
// parser's list), nested tables, a page its layout parses again, the
// shapes that grow with the elements kept at 4 MB, and large ordinary
// articles (Chinese, plain Chinese and English), made, laid out at
// a phone's width and again at 200 points, and drawn, each in
// a child process of its own: its processor time and peak memory, beside
// an ordinary article's, and the steps of work its making counted (at its
// end, or where it was given up). Each must stay within 1.5 s up to 130 KB,
// 10 s up to 4 MB and 300 MB (a page past one of its making's bounds is
// given up: "given up at its" and the bound in its label). Then a web view shows a large
// page and lays it out again for a narrower view or an arriving image, in
// a child process too: its peak memory beside the peak with one page shown.
// Ordinary pages of every shape (the dense manual too) at 512 KB, 1 MB and
// 2 MB are made the same way: their steps, and the margin their work's
// limit leaves them.
// Last, a web view switched through heavy pages to an ordinary one, two
// views, one's ordinary page asked for while the other makes an article,
// views asking for pages in the same instant, and a long article asked for
// beside pages other views show.
#include "platform/foundation/Error.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/InFlight.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/RasterContext.h"
#include "platform/uikit/Window.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebView.h"
#include "tests/support/OrdinaryArticles.h"
#include "tests/support/OrdinaryPageShapes.h"
#include "tests/support/Repeated.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::repeated;

// Bold words of 400 sizes over and over, `bytes` of them.
std::string fontSizes(std::size_t bytes)
{
    std::string html;
    html.reserve(bytes + 64);
    for (int size = 1; html.size() < bytes; ++size)
        html += ns::format("<b style=\"font-size:%dpx\">x</b>", size % 400 + 1);
    return html;
}

// One tag with distinct attribute names, `bytes` of them.
std::string distinctAttributes(std::size_t bytes)
{
    std::string html = "<p";
    html.reserve(bytes + 64);
    for (int n = 0; html.size() < bytes; ++n)
        html += ns::format(" a%d", n);
    return html + ">x";
}

// Small floats in one block, each holding `words` of text, to `bytes`;
// every other one floats right when `bothSides`.
std::string floats(std::size_t bytes, const std::string& words, bool bothSides)
{
    std::string html = "<style>i{float:left}b{float:right}</style><div>";
    html.reserve(bytes + 64);
    for (int n = 0; html.size() < bytes; ++n)
        html += bothSides && n % 2 ? "<b>" + words + "</b>" : "<i>" + words + "</i>";
    return html + "</div>";
}

// One-pixel floats, `count` of them, in `depth` nested tables, HTML or CSS.
std::string floatsInTables(int depth, int count, bool css)
{
    const std::string table = css ? "<div style=\"display:table\"><div style=\"display:table-row\">"
                                     "<div style=\"display:table-cell\">"
                                   : "<table><tr><td>";
    return repeated(table, depth) + repeated("<i style=\"float:left;width:1px;height:1px\"></i>", count);
}

// One-pixel floats, 2,100 of them, inside `around`: where it leaves no room
// beside one another (at 200 points for nested lists).
std::string floatsWithoutRoom(const std::string& around)
{
    return around + repeated("<i style=\"float:left;width:1px;height:1px\"></i>", 2100);
}

// 2,100 floats 1 pixel wide, made wider by `widening`.
std::string floatsWidenedBy(const std::string& widening)
{
    return repeated("<i style=\"float:left;width:1px;height:1px;" + widening + "\"></i>", 2100);
}

// An article of Chinese paragraphs, `bytes` long; with a bold price and a
// link in each paragraph when `marked`.
std::string article(std::size_t bytes, bool marked) { return testsupport::chineseArticle(bytes, marked); }

// A formatting element the parser opens again in every block that follows,
// with its attributes: `opening` then `blocks` paragraphs.
std::string carried(const std::string& opening, int blocks) { return opening + "x" + repeated("<p>y", blocks); }

// Twelve formatting tags, each with `attributes` attributes.
std::string twelveFormattingTags(int attributes)
{
    std::string html;
    for (const char* name : { "b", "i", "u", "s", "em", "strong", "small", "big", "tt", "code", "font", "nobr" }) {
        html += std::string("<") + name;
        for (int n = 0; n < attributes; ++n)
            html += ns::format(" a%d=v", n);
        html += ">";
    }
    return html;
}

// `piece` over and over, to 4 MB.
std::string fourMegabytesOf(const std::string& piece)
{
    return repeated(piece, int(ui::WebPage::kMaxInput / piece.size()));
}

std::string page(int family)
{
    switch (family) {
    // The ordinary article of the web view bench, 200 KB.
    case 0: return article(200 * 1024, false);
    case 1: return "<style>p div div div div div div div{color:red}</style>" + repeated("<div>", 47);
    case 2: return "<style>b i~i~i~i~i~i~i{color:red}</style><b>" + repeated("<i></i>", 60);
    case 3: return "<ol start=2147483600 style=\"list-style-type:upper-roman\"><li>x<li>x<li>x<li>x";
    case 4: return repeated("<b><td>", 8192);
    case 5: return "<style>" + repeated("a>", 3999) + "a{color:red}</style>" + repeated("<a>x</a>", 10);
    case 6: return "<style>p" + repeated(":not(", 2048) + "a" + repeated(")", 2048) + "{color:red}</style>"
            + repeated("<p>x</p>", 100);
    case 7: {
        std::string rules;
        for (int i = 1; i < 400; ++i)
            rules += ns::format("li:nth-child(%dn+1){color:red}", i);
        return "<style>" + rules + "</style><ul>" + repeated("<li>x", 4000) + "</ul>";
    }
    case 8: return "<style>" + repeated("*{color:red}", 4095) + "</style>" + repeated("<br>", 4095);
    case 9: return "<a\"b>" + repeated("<table><tr><td>", 19) + "\n";
    // What ten minutes of fuzzing found slowest: list items deep in tables
    // (the layout budget flattens them; the engine still looks for floats
    // line by line).
    case 10: return "<a\"b>" + repeated("<table><tr><td>", 8) + repeated("<li>x", 1200);
    // Each word and space an element of the engine's: a million in 1 MB.
    case 11: return "<p>" + repeated("a ", 512 * 1024) + "</p>";
    // A long value, or content string, the engine copies into every
    // element the rule matches.
    case 12: return "<style>p{x-a:" + repeated("a", 64 * 1024) + "}</style>" + repeated("<p>x", 3000);
    case 13: return "<style>p::before{content:\"" + repeated("a", 64 * 1024) + "\"}</style>" + repeated("<p>x", 3000);
    case 14: return "<style>p{font-family:" + repeated("f,", 32 * 1024) + "serif}</style>" + repeated("<p>x", 3000);
    // End tags the parser makes elements of.
    case 15: return repeated("</br>", 1024 * 1024 / 5);
    case 16: return "<style>" + repeated("*{color:red}", 1000) + "</style>" + repeated("</br>", 64 * 1024 / 5);
    // Distinct fonts.
    case 17: return fontSizes(128 * 1024);
    // Many classes on one element against many class rules.
    case 18: return "<style>" + repeated(".b{}", 16 * 1024) + "</style><p class=\"" + repeated("a ", 32 * 1024) + "\">x";
    case 19:
        return "<style>" + repeated(".b{}", 128 * 1024) + "</style><p class=\"" + repeated("a ", 256 * 1024) + "\">x";
    // A grid the bounds do not price (spans make 1,200 columns over 5,000
    // rows: 640 MB): given up past the making budget.
    case 20: return "<table><tr>" + repeated("<td colspan=20>x", 60) + repeated("<tr><td>x", 5000) + "</table>";
    // One tag of distinct attribute names: the parser compares each with
    // every one before it.
    case 21: return distinctAttributes(64 * 1024);
    case 22: return distinctAttributes(1024 * 1024);
    case 23: return distinctAttributes(4 * 1024 * 1024);
    // Floats in one block: each is placed against every one before it.
    case 24: return floats(256 * 1024, "x", false);
    case 25: return floats(1024 * 1024, "some words in a float here", false);
    case 26: return floats(1024 * 1024, "some words in a float here", true);
    // Comments, what the parser reads as comments, and the text between.
    case 27: return fourMegabytesOf("a<!---->");
    case 28: return fourMegabytesOf("w<!--c-->");
    case 29: return fourMegabytesOf("<?x>");
    case 30: return fourMegabytesOf("<!x>");
    case 31: return fourMegabytesOf("<p>q<?x>");
    // A long link first, which the layout breaks by parsing the page again.
    case 32: return "<p>http://127.0.0.1/" + repeated("p", 120) + " " + repeated("w ", 150000);
    // Large ordinary articles, with links and bold words.
    case 33: return article(1280 * 1024, true);
    case 34: return article(1536 * 1024, true);
    case 35: return article(1900 * 1024, true);
    // End tags that close nothing, deep in blocks: the parser notes an
    // error for each, with the elements open around it.
    case 36: return repeated("<div>", 45) + repeated("</x>", 256 * 1024);
    // Floats in table cells, laid out as often as the tables around them
    // lay their cells out.
    case 37: return floatsInTables(5, 700, false);
    case 38: return floatsInTables(3, 2100, false);
    case 39: return floatsInTables(5, 700, true);
    case 40: return floatsInTables(3, 2100, true);
    // Formatting elements the parser opens again in every block, each copy
    // with all its attributes, and the shapes that make its list of errors
    // or its tree large.
    case 41: return carried("<p><b title=\"" + repeated("t", 16 * 1024) + "\">", 19990);
    case 42: return carried("<p><b title=\"" + repeated("t", 64 * 1024) + "\">", 19990);
    case 43: return carried(twelveFormattingTags(64), 19000);
    case 44: {
        std::string classes;
        for (int n = 0; n < 8000; ++n)
            classes += ns::format("c%d ", n);
        return "<style>.c7 p b{color:red}</style>" + carried("<b class=\"" + classes + "\">", 19990);
    }
    case 45: return carried(twelveFormattingTags(0), 19980);
    case 46: {
        std::string declarations;
        for (int n = 0; n < 400; ++n)
            declarations += ns::format("x-p%d:%d;", n, n);
        return carried("<b style=\"" + declarations + "\">", 19990);
    }
    case 47: return std::string(ui::WebPage::kMaxInput, '\xff');
    case 48: return std::string(ui::WebPage::kMaxInput, '\x01');
    case 49: return repeated("<div>", 45) + repeated("</x>", 1048000);
    case 50: return fourMegabytesOf("\xc2\x85");
    case 51: return repeated("<p " + repeated("\"", 1024 * 1024) + "=x>", 4);
    case 52: return "<pre>" + std::string(1024 * 1024, ' ') + "</pre>";
    // Ordinary long articles with more words per byte than Chinese ones.
    case 53: return testsupport::englishArticle(1280 * 1024);
    case 54: return testsupport::englishArticle(2048 * 1024);
    case 55: return testsupport::plainChineseArticle(1536 * 1024);
    // Floats that cannot sit beside each other: each placement walks every
    // float before it.
    case 56: return floatsWithoutRoom("<div style=\"width:0\">");
    case 57: return floatsWithoutRoom(repeated("<blockquote>", 6));
    case 58: return floatsWithoutRoom(repeated("<ul><li>", 5));
    // The shapes whose cost grows with the elements a page keeps, at the
    // largest page.
    case 59: return fourMegabytesOf("<p>x");
    case 60: return fourMegabytesOf("</br>");
    case 61: return floats(ui::WebPage::kMaxInput, "x", false);
    case 62: return carried(twelveFormattingTags(0), int(ui::WebPage::kMaxInput / 4));
    case 63: return carried("<p><b title=\"" + repeated("t", 16 * 1024) + "\">", int(ui::WebPage::kMaxInput / 4));
    case 64: {
        std::string classes;
        for (int n = 0; n < 8000; ++n)
            classes += ns::format("c%d ", n);
        return "<style>.c7 p b{color:red}</style>"
            + carried("<b class=\"" + classes + "\">", int(ui::WebPage::kMaxInput / 4));
    }
    // Floats the pricing takes to have room, each placed below all those
    // before it: the making's processor time ends them.
    case 65: return floatsWithoutRoom("<div style=\"width:0vw\">");
    case 66: return floatsWithoutRoom("<div style=\"width:0cm\">");
    case 67: return floatsWithoutRoom("<div style=\"width:0mm\">");
    case 68: return floatsWithoutRoom("<div style=\"width:0in\">");
    case 69: return floatsWithoutRoom("<div style=\"width:0rem\">");
    case 70: return floatsWithoutRoom("<div style=\"width:0ex\">");
    case 71: return floatsWidenedBy("margin-left:310px");
    case 72: return floatsWidenedBy("padding-left:310px");
    case 73: return floatsWidenedBy("border-left:310px solid");
    case 74: return floatsWidenedBy("min-width:310px");
    // More ordinary long pages: a technical one (chapters, code blocks,
    // tables, hundreds of links) and a 2 MB Chinese article.
    case 75: return testsupport::technicalPage(1900 * 1024);
    case 76: return article(2048 * 1024, true);
    // Floats of text, each as wide as its words (more than half the line):
    // none has room beside the one before it.
    case 77: return floats(204 * 1024, repeated("a caption of the picture beside it ", 2) + "here", false);
    case 78: return floats(100 * 1024, repeated("w", 40), false);
    // Inline elements nested as deep as the markup keeps them around many
    // words, and blocks nested so over and over.
    case 79: return repeated("<span>", 2000) + repeated("w ", 400000);
    case 80: return fourMegabytesOf(repeated("<div>", 48) + "x" + repeated("</div>", 48));
    case 81: return fourMegabytesOf(repeated("<b>", 48) + "x y" + repeated("</b>", 48));
    default: return {};
    }
}

const char* const kNames[] = { "ordinary article", "descendant selectors", "sibling selectors", "roman list numbers",
    "<b><td> outside a table", "a chain of 4000 children", "2048 nested :not(", "nth-child rules x siblings",
    "4095 rules x 4095 elements", "nested tables", "list items in tables", "1 MB of one-letter words",
    "a 64 KB value x 3000 elements", "a 64 KB content string x 3000", "a 64 KB font list x 3000", "1 MB of </br>",
    "1000 rules x 64 KB of </br>", "128 KB of font sizes", "32 K classes x 16 K rules",
    "256 K classes x 128 K rules (1 MB)", "a grid of 6 million cells", "64 KB of distinct attribute names",
    "1 MB of distinct attribute names", "4 MB of distinct attribute names", "20,000 floats (256 KB)",
    "20,000 floats of words (1 MB)", "left and right floats of words (1 MB)", "4 MB of a<!---->", "4 MB of w<!--c-->",
    "4 MB of <?x>", "4 MB of <!x>", "4 MB of <p>q<?x>", "a long link, then 150,000 words", "a 1.25 MB article",
    "a 1.5 MB article", "a 1.9 MB article", "1 MB of stray end tags in 45 blocks", "700 floats in 5 tables",
    "2,100 floats in 3 tables", "700 floats in 5 CSS tables", "2,100 floats in 3 CSS tables",
    "a 16 KB title carried in 19,990 blocks", "a 64 KB title carried in 19,990 blocks",
    "12 tags x 64 attributes carried in 19,000 blocks", "8000 classes carried in 19,990 blocks",
    "12 tags carried in 19,980 blocks", "400 declarations carried in 19,990 blocks", "4 MB of \\xff", "4 MB of \\x01",
    "45 blocks then 4 MB of </x>", "U+0085 x 2 M", "4 tags of a 1 MB attribute name of quotes",
    "1 MB of spaces in <pre>", "a 1.25 MB English article", "a 2 MB English article", "a 1.5 MB plain Chinese article",
    "2,100 floats in a width:0 box", "2,100 floats in 6 blockquotes", "2,100 floats in 5 nested lists", "4 MB of <p>x",
    "4 MB of </br>", "4 MB of floats", "12 tags carried in 4 MB of blocks", "a 16 KB title carried in 4 MB of blocks",
    "8000 classes carried in 4 MB of blocks",
    "2,100 floats in a 0vw box", "2,100 floats in a 0cm box", "2,100 floats in a 0mm box", "2,100 floats in a 0in box",
    "2,100 floats in a 0rem box", "2,100 floats in a 0ex box", "2,100 floats widened by a margin",
    "2,100 floats widened by a padding", "2,100 floats widened by a border", "2,100 floats widened by min-width",
    "a 1.9 MB technical page", "a 2 MB article", "2,100 floats of text (204 KB)", "100 KB of wide floats",
    "2,000 nested inline elements around 400,000 words", "4 MB of 48 nested blocks",
    "4 MB of 48 nested inline elements" };

// A page's process ends so when its making passed its budget or time.
constexpr int kGivenUp = 3;

// A page made in a child process of its own, within its making's own
// bounds as the web view makes it, laid out at a phone's width and again
// narrower, and drawn: its processor time, peak memory and steps of work
// (at its end, or where it was given up), and the bound it met (empty:
// none); none when the child failed.
struct MadeInChild {
    double cpu { 0 };
    double peakMB { 0 };
    double steps { 0 };
    std::string bound;
};
std::optional<MadeInChild> madeInChild(const std::string& html)
{
    // The steps of work counted, and the bound met (if any), from the child.
    struct Told {
        std::int64_t steps;
        int bound;
    };
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return std::nullopt;
    pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        Told told { 0, -1 };
        int status = 0;
        try {
            ui::WebPage made(html, "http://127.0.0.1/article", nullptr);
            made.layout(320, 568);
            made.layout(200, 568);
            told.steps = made.workSteps();
            auto canvas = cg::RasterContext::make({ 320, 568 }, 2);
            made.draw(*canvas, { 0, 0, 320, 568 }, cg::Color::white());
        } catch (const ui::WebPageStopped& stopped) {
            told = { stopped.count, int(stopped.bound) };
            status = kGivenUp;  // past one of its making's bounds
        }
        if (write(pipeEnds[1], &told, sizeof told) != ssize_t(sizeof told))
            status = 1;
        _exit(status);
    }
    close(pipeEnds[1]);
    Told told { 0, -1 };
    const bool heard = read(pipeEnds[0], &told, sizeof told) == ssize_t(sizeof told);
    close(pipeEnds[0]);
    int status = 0;
    rusage usage {};
    wait4(child, &status, 0, &usage);
    const bool givenUp = WIFEXITED(status) && WEXITSTATUS(status) == kGivenUp;
    if (!heard || !WIFEXITED(status) || (WEXITSTATUS(status) != 0 && !givenUp))
        return std::nullopt;
    MadeInChild made;
    made.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    made.peakMB = double(usage.ru_maxrss) / 1024;
    made.steps = double(told.steps);
    if (told.bound >= 0)
        made.bound = ui::WebPageStopped::nameOf(ui::WebPageStopped::Bound(told.bound));
    return made;
}

// Argument: the family. One iteration is one child process.
void BM_HostilePage(benchmark::State& state)
{
    const std::string html = page(int(state.range(0)));
    MadeInChild made;
    for (auto _ : state) {
        auto child = madeInChild(html);
        if (!child) {
            state.SkipWithError("the page's process failed");
            break;
        }
        made = *child;
        state.SetIterationTime(made.cpu);
    }
    state.SetLabel(std::string(kNames[state.range(0)]) + (made.bound.empty() ? "" : ", given up at its " + made.bound));
    state.counters["cpu_s"] = made.cpu;
    state.counters["peak_MB"] = made.peakMB;
    state.counters["bytes"] = double(html.size());
    state.counters["steps"] = made.steps;  // at the end, or where given up
    state.counters["within"] = made.cpu <= (html.size() <= 130 * 1024 ? 1.5 : 10) && made.peakMB <= 300 ? 1 : 0;
}
BENCHMARK(BM_HostilePage)->DenseRange(0, 81)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Arguments: an ordinary shape (testsupport::kOrdinaryShapes) and its size
// in KB. One iteration is one child process, as for a hostile page: its
// steps, and its margin, the limit its size gives its work over those
// steps (within: made with at least 1.5, or at 2 MB given up for memory).
void BM_OrdinaryShape(benchmark::State& state)
{
    // Past the table's shapes, the dense manual, whose tables pass what a
    // making may hold from 1 MB.
    const testsupport::OrdinaryShape& shape = std::size_t(state.range(0)) < std::size(testsupport::kOrdinaryShapes)
        ? testsupport::kOrdinaryShapes[state.range(0)]
        : testsupport::kDenseReferenceManual;
    const std::string html = shape.html(std::size_t(state.range(1)) * 1024);
    MadeInChild made;
    for (auto _ : state) {
        auto child = madeInChild(html);
        if (!child) {
            state.SkipWithError("the page's process failed");
            break;
        }
        made = *child;
        state.SetIterationTime(made.cpu);
    }
    const double margin = double(ui::WebPage::makingWorkFor(html.size())) / std::max(made.steps, 1.0);
    state.SetLabel(ns::format("%s, %lld KB", shape.name, (long long)state.range(1))
        + (made.bound.empty() ? "" : ", given up at its " + made.bound));
    state.counters["cpu_s"] = made.cpu;
    state.counters["peak_MB"] = made.peakMB;
    state.counters["steps"] = made.steps;
    state.counters["margin"] = made.bound.empty() ? margin : 0;
    state.counters["within"] =
        (made.bound.empty() && margin >= 1.5) || (made.bound == "memory" && state.range(1) == 2048) ? 1 : 0;
}
BENCHMARK(BM_OrdinaryShape)
    ->ArgsProduct({ benchmark::CreateDenseRange(0, std::size(testsupport::kOrdinaryShapes), 1), { 512, 1024, 2048 } })
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

double peakMBSoFar()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

// Runs `measure` in a child process of its own, which fills N figures and
// says whether all went as it should; the figures, or none when the child
// failed or could not be run.
template <std::size_t N>
std::optional<std::array<double, N>> figuresFromChild(const std::function<bool(std::array<double, N>&)>& measure)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return std::nullopt;
    pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        std::array<double, N> figures {};
        bool fine = measure(figures);
        if (write(pipeEnds[1], figures.data(), sizeof figures) != ssize_t(sizeof figures))
            fine = false;
        _exit(fine ? 0 : 1);
    }
    close(pipeEnds[1]);
    std::array<double, N> figures {};
    const bool read_ = child > 0 && read(pipeEnds[0], figures.data(), sizeof figures) == ssize_t(sizeof figures);
    close(pipeEnds[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    if (!read_ || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return figures;
}

// The page of the web view bench: an article of `bytes`, or as many short
// words, with one image at its top.
std::string remadePage(int kind)
{
    std::string body;
    switch (kind) {
    case 0: body = page(0); break;
    case 1:
        for (int n = 1; body.size() < 1024 * 1024; ++n)
            body += ns::format("<p>本周国际黄金震荡上行，周五收于 %d.%02d 美元/盎司。美元指数回落至 96.5 附近，"
                               "Fed watchers expect a cut in the coming months.</p>",
                1200 + n % 90, n % 100);
        break;
    default: body = repeated("word ", 1024 * 1024 / 5); break;
    }
    return body.insert(0, "<img src=\"/chart.png\">");
}

const char* const kRemadeNames[] = { "200 KB article", "1 MB article", "1 MB of words" };

// Arguments: the page, and what lays it out again (0: a narrower view,
// 1: its image arriving). One iteration is one child process, which shows
// the page in a web view, then changes it and waits until it is shown
// again; it reports its peak memory before the page, with the first page
// shown and at the end (within: the growth at most 300 MB).
void BM_HostilePageRemade(benchmark::State& state)
{
    const std::string html = remadePage(int(state.range(0)));
    const bool byImage = state.range(1) == 1;
    double baseMB = 0, onePageMB = 0, peakMB = 0;
    for (auto _ : state) {
        auto figures = figuresFromChild<3>([&](std::array<double, 3>& figures) {
            auto& loop = ns::RunLoop::main();
            ui::WebView::FetchCompletion imageDone;
            ui::WebView::setFetcher([&](const std::string&, ui::WebView::FetchCompletion done) -> ui::WebView::CancelFetch {
                imageDone = std::move(done);
                return nullptr;
            });
            auto web = std::make_shared<ui::WebView>(ui::Rect { 0, 0, 320, 568 });
            figures[0] = peakMBSoFar();
            web->loadHTMLString(html, "http://127.0.0.1/article");
            bool shown = loop.runUntil([&] { return !web->isLoading() && imageDone; }, 60);
            figures[1] = peakMBSoFar();
            if (byImage) {
                auto canvas = cg::RasterContext::make({ 600, 400 });
                auto png = canvas->pngData();
                std::exchange(imageDone, nullptr)(
                    ui::WebView::Page { std::string(png->begin(), png->end()), "image/png", "" }, ns::Error());
            } else {
                web->setFrame({ 0, 0, 240, 568 });
                web->layoutSubviews();
            }
            // Laid out again in place, or made again and shown.
            shown = shown && loop.runUntil(ns::InFlight::mainLoopIdle, 60) && web->page()
                && (byImage || web->page()->width() == 240);
            figures[2] = peakMBSoFar();
            return shown;
        });
        if (!figures) {
            state.SkipWithError("the page's process failed");
            break;
        }
        baseMB = (*figures)[0];
        onePageMB = (*figures)[1];
        peakMB = (*figures)[2];
        state.SetIterationTime(1);
    }
    state.SetLabel(std::string(kRemadeNames[state.range(0)]) + (byImage ? ", an image arrives" : ", a narrower view"));
    state.counters["base_MB"] = baseMB;
    state.counters["one_page_MB"] = onePageMB;
    state.counters["peak_MB"] = peakMB;
    state.counters["bytes"] = double(html.size());
    state.counters["within"] = peakMB - baseMB <= 300 ? 1 : 0;
}
BENCHMARK(BM_HostilePageRemade)
    ->ArgsProduct({ { 0, 1, 2 }, { 0, 1 } })
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// An ordinary article of 20 KB.
std::string shortArticle()
{
    std::string article = page(0);
    article.resize(article.rfind("</p>", 20 * 1024) + 4);
    return article;
}

// Argument 0: four heavy pages of 4 MB (processing instructions, which the
// parser makes nodes of); 1: four of 96 KB, a formatting element with a
// 16 KB attribute that the parser opens again in each of 19,990 blocks
// (under the large line). Asked for by one web view 200 ms apart, then an
// ordinary article of 20 KB; one iteration is one child process. Its
// seconds from the article's load until it is shown, and the process's
// peak memory (within: shown in 2 s, under 600 MB).
void BM_HeavyPagesSwitched(benchmark::State& state)
{
    const std::string heavy = state.range(0) == 0
        ? repeated("<?x>", 1024 * 1024)
        : "<p><b title=\"" + std::string(16 * 1024, 'a') + "\">x" + repeated("<p>y", 19990);
    const std::string article = shortArticle();
    double shownSeconds = 0, peakMB = 0;
    for (auto _ : state) {
        auto figures = figuresFromChild<2>([&](std::array<double, 2>& figures) {
            auto& loop = ns::RunLoop::main();
            auto web = std::make_shared<ui::WebView>(ui::Rect { 0, 0, 320, 568 });
            for (int n = 0; n < 4; ++n) {
                web->loadHTMLString(heavy, ns::format("http://127.0.0.1/heavy%d", n));
                loop.runFor(0.2);
            }
            const auto asked = std::chrono::steady_clock::now();
            web->loadHTMLString(article, "http://127.0.0.1/article");
            bool shown = loop.runUntil([&] { return !web->isLoading(); }, 60) && !web->loadFailed();
            figures[0] = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
            // Whatever was given up runs to its end meanwhile.
            shown = loop.runUntil(ns::InFlight::mainLoopIdle, 60) && shown;
            figures[1] = peakMBSoFar();
            return shown;
        });
        if (!figures) {
            state.SkipWithError("the article was not shown");
            break;
        }
        shownSeconds = (*figures)[0];
        peakMB = (*figures)[1];
        state.SetIterationTime(shownSeconds);
    }
    state.counters["shown_s"] = shownSeconds;
    state.counters["peak_MB"] = peakMB;
    state.counters["within"] = shownSeconds <= 2 && peakMB <= 600 ? 1 : 0;
}
BENCHMARK(BM_HeavyPagesSwitched)->DenseRange(0, 1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Two web views: a 4 MB page in A, 200 ms later an article in B (argument:
// 1.25 MB or 300 KB), then an ordinary 20 KB article in A. One iteration is
// one child process: the seconds from A's article's load until it is
// shown, and whether both articles were shown (within: both shown, A's in
// 2 s).
void BM_TwoViews(benchmark::State& state)
{
    const std::string large = fourMegabytesOf("<p>q<?x>");
    const std::string other = article(std::size_t(state.range(0)) * 1024, true);
    const std::string ordinary = shortArticle();
    double shownSeconds = 0;
    bool bothShown = false;
    for (auto _ : state) {
        auto figures = figuresFromChild<2>([&](std::array<double, 2>& figures) {
            auto& loop = ns::RunLoop::main();
            auto a = std::make_shared<ui::WebView>(ui::Rect { 0, 0, 320, 568 });
            auto b = std::make_shared<ui::WebView>(ui::Rect { 0, 0, 320, 568 });
            a->loadHTMLString(large, "http://127.0.0.1/large");
            loop.runFor(0.2);
            b->loadHTMLString(other, "http://127.0.0.1/other");
            loop.runFor(0.2);
            const auto asked = std::chrono::steady_clock::now();
            a->loadHTMLString(ordinary, "http://127.0.0.1/article");
            const bool aShown = loop.runUntil([&] { return !a->isLoading(); }, 60) && !a->loadFailed();
            figures[0] = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
            const bool bShown = loop.runUntil([&] { return !b->isLoading(); }, 60) && !b->loadFailed();
            figures[1] = aShown && bShown ? 1 : 0;
            loop.runUntil(ns::InFlight::mainLoopIdle, 60);
            return true;
        });
        if (!figures) {
            state.SkipWithError("the views' process failed");
            break;
        }
        shownSeconds = (*figures)[0];
        bothShown = (*figures)[1] == 1;
        state.SetIterationTime(shownSeconds);
    }
    state.counters["shown_s"] = shownSeconds;
    state.counters["both_shown"] = bothShown ? 1 : 0;
    state.counters["within"] = bothShown && shownSeconds <= 2 ? 1 : 0;
}
BENCHMARK(BM_TwoViews)->Arg(1280)->Arg(300)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Two views asked in the same pass of the run loop: a 1 MB article in A and
// an ordinary 20 KB article in B (argument 1), or B's alone (0: the
// baseline). One iteration is one child process: the seconds from B's ask
// until its page is shown (within: 0.5 s).
void BM_PageBesideAnArticle(benchmark::State& state)
{
    const std::string large = article(1024 * 1024, true);
    const std::string ordinary = shortArticle();
    const bool beside = state.range(0) == 1;
    double shownSeconds = 0;
    for (auto _ : state) {
        auto figures = figuresFromChild<1>([&](std::array<double, 1>& figures) {
            auto& loop = ns::RunLoop::main();
            auto a = std::make_shared<ui::WebView>(ui::Rect { 0, 0, 320, 568 });
            auto b = std::make_shared<ui::WebView>(ui::Rect { 0, 0, 320, 568 });
            const auto asked = std::chrono::steady_clock::now();
            if (beside)
                a->loadHTMLString(large, "http://127.0.0.1/large");
            b->loadHTMLString(ordinary, "http://127.0.0.1/article");
            const bool shown = loop.runUntil([&] { return !b->isLoading(); }, 60) && !b->loadFailed();
            figures[0] = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
            return loop.runUntil(ns::InFlight::mainLoopIdle, 60) && shown;
        });
        if (!figures) {
            state.SkipWithError("the page was not shown");
            break;
        }
        shownSeconds = (*figures)[0];
        state.SetIterationTime(shownSeconds);
    }
    state.SetLabel(beside ? "beside a 1 MB article" : "alone");
    state.counters["shown_s"] = shownSeconds;
    state.counters["within"] = shownSeconds <= 0.5 ? 1 : 0;
}
BENCHMARK(BM_PageBesideAnArticle)->DenseRange(0, 1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Argument: N views asking articles of 1 and 2 MB in the same pass of the
// run loop (made one at a time: each is large); each view, once its
// article is shown, asks for an ordinary 20 KB article. The first view is
// on screen, in a window; the others are tabs not shown. N = 1 is the
// baseline. One iteration is one child process: the articles shown, the
// seconds until the last was, the slowest ordinary page's seconds from its
// ask, the process's peak memory, and whether the view on screen shows its
// page at the end (within: every article shown, every ordinary page in 2 s,
// the page on screen shown, at most 300 MB).
void BM_ArticlesAskedTogether(benchmark::State& state)
{
    const std::size_t views = std::size_t(state.range(0));
    const std::string articles[] = { article(1024 * 1024, false), article(2 * 1024 * 1024, true) };
    const std::string ordinary = shortArticle();
    double articlesShown = 0, lastShownSeconds = 0, slowestOrdinarySeconds = 0, peakMB = 0, onScreenShown = 0;
    for (auto _ : state) {
        auto figures = figuresFromChild<5>([&](std::array<double, 5>& figures) {
            using Clock = std::chrono::steady_clock;
            auto& loop = ns::RunLoop::main();
            auto seconds = [](Clock::time_point from) {
                return std::chrono::duration<double>(Clock::now() - from).count();
            };
            struct View {
                std::shared_ptr<ui::WebView> web;
                enum { Article, Ordinary, Done } showing;
                Clock::time_point asked;
            };
            std::vector<View> opened;
            auto window = std::make_shared<ui::Window>(ui::Rect { 0, 0, 320, 568 });
            const auto asked = Clock::now();
            for (std::size_t n = 0; n < views; ++n) {
                opened.push_back({ std::make_shared<ui::WebView>(ui::Rect { 0, 0, 320, 568 }), View::Article, asked });
                if (n == 0)
                    window->addSubview(opened.back().web);
                opened.back().web->loadHTMLString(articles[n % 2], ns::format("http://127.0.0.1/article%zu", n));
            }
            std::size_t ordinaryShown = 0;
            const bool ended = loop.runUntil(
                [&] {
                    for (std::size_t n = 0; n < views; ++n) {
                        View& view = opened[n];
                        if (view.showing == View::Done || view.web->isLoading())
                            continue;
                        if (view.showing == View::Article) {
                            figures[0] += view.web->loadFailed() ? 0 : 1;
                            figures[1] = seconds(asked);
                            view.showing = View::Ordinary;
                            view.asked = Clock::now();
                            view.web->loadHTMLString(ordinary, ns::format("http://127.0.0.1/ordinary%zu", n));
                        } else {
                            figures[2] = std::max(figures[2], seconds(view.asked));
                            ordinaryShown += view.web->loadFailed() ? 0 : 1;
                            view.showing = View::Done;
                        }
                    }
                    return std::all_of(opened.begin(), opened.end(), [](const View& view) { return view.showing == View::Done; });
                },
                120);
            const bool idle = loop.runUntil(ns::InFlight::mainLoopIdle, 60);
            figures[3] = peakMBSoFar();
            figures[4] = opened.front().web->page() ? 1 : 0;
            return idle && ended && ordinaryShown == views;
        });
        if (!figures) {
            state.SkipWithError("a page was not shown");
            break;
        }
        articlesShown = (*figures)[0];
        lastShownSeconds = (*figures)[1];
        slowestOrdinarySeconds = (*figures)[2];
        peakMB = (*figures)[3];
        onScreenShown = (*figures)[4];
        state.SetIterationTime(lastShownSeconds);
    }
    state.counters["articles_shown"] = articlesShown;
    state.counters["last_article_s"] = lastShownSeconds;
    state.counters["slowest_ordinary_s"] = slowestOrdinarySeconds;
    state.counters["peak_MB"] = peakMB;
    state.counters["onscreen_shown"] = onScreenShown;
    state.counters["within"] =
        articlesShown == double(views) && slowestOrdinarySeconds <= 2 && onScreenShown == 1 && peakMB <= 300 ? 1 : 0;
}
BENCHMARK(BM_ArticlesAskedTogether)->Arg(1)->Arg(4)->Arg(8)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Argument: N views each asking a 1 MB article in the same pass of the run
// loop and keeping it, the first on screen, the others tabs not shown. One
// iteration is one child process: the process's peak memory once all are
// made, and whether the view on screen shows its article (within: shown,
// at most 300 MB).
void BM_ArticlesKeptTogether(benchmark::State& state)
{
    const std::string large = article(1024 * 1024, false);
    double peakMB = 0, onScreenShown = 0;
    for (auto _ : state) {
        auto figures = figuresFromChild<2>([&](std::array<double, 2>& figures) {
            auto& loop = ns::RunLoop::main();
            auto window = std::make_shared<ui::Window>(ui::Rect { 0, 0, 320, 568 });
            std::vector<std::shared_ptr<ui::WebView>> views;
            for (std::int64_t n = 0; n < state.range(0); ++n) {
                views.push_back(std::make_shared<ui::WebView>(ui::Rect { 0, 0, 320, 568 }));
                if (n == 0)
                    window->addSubview(views.back());
                views.back()->loadHTMLString(large, ns::format("http://127.0.0.1/article%lld", (long long)n));
            }
            const bool made = loop.runUntil(
                [&] { return std::ranges::none_of(views, [](const auto& web) { return web->isLoading(); }); }, 120);
            const bool idle = loop.runUntil(ns::InFlight::mainLoopIdle, 60);
            figures[0] = peakMBSoFar();
            figures[1] = views.front()->page() ? 1 : 0;
            return made && idle;
        });
        if (!figures) {
            state.SkipWithError("the articles were not made");
            break;
        }
        peakMB = (*figures)[0];
        onScreenShown = (*figures)[1];
        state.SetIterationTime(1);
    }
    state.counters["peak_MB"] = peakMB;
    state.counters["onscreen_shown"] = onScreenShown;
    state.counters["within"] = onScreenShown == 1 && peakMB <= 300 ? 1 : 0;
}
BENCHMARK(BM_ArticlesKeptTogether)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Three views each show a 255 KB article, tabs not shown, then the view on
// screen asks for a 2 MB article (argument 1), or asks for it alone (0: the
// baseline). One iteration is one child process: the seconds until the
// article is shown and the process's peak memory (within: shown, at most
// 300 MB).
void BM_ArticleBesidePagesShown(benchmark::State& state)
{
    const std::string small = article(255 * 1024, true);
    const std::string large = article(2 * 1024 * 1024, true);
    const bool beside = state.range(0) == 1;
    double shownSeconds = 0, peakMB = 0;
    for (auto _ : state) {
        auto figures = figuresFromChild<2>([&](std::array<double, 2>& figures) {
            auto& loop = ns::RunLoop::main();
            std::vector<std::shared_ptr<ui::WebView>> tabs;
            for (int n = 0; beside && n < 3; ++n) {
                tabs.push_back(std::make_shared<ui::WebView>(ui::Rect { 0, 0, 320, 568 }));
                tabs.back()->loadHTMLString(small, ns::format("http://127.0.0.1/page%d", n));
            }
            if (!loop.runUntil([&] { return std::ranges::none_of(tabs, [](const auto& web) { return web->isLoading(); }); }, 60))
                return false;
            auto window = std::make_shared<ui::Window>(ui::Rect { 0, 0, 320, 568 });
            auto web = std::make_shared<ui::WebView>(ui::Rect { 0, 0, 320, 568 });
            window->addSubview(web);
            const auto asked = std::chrono::steady_clock::now();
            web->loadHTMLString(large, "http://127.0.0.1/article");
            const bool shown = loop.runUntil([&] { return !web->isLoading(); }, 60) && web->page();
            figures[0] = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
            const bool idle = loop.runUntil(ns::InFlight::mainLoopIdle, 60);
            figures[1] = peakMBSoFar();
            return shown && idle;
        });
        if (!figures) {
            state.SkipWithError("the article was not shown");
            break;
        }
        shownSeconds = (*figures)[0];
        peakMB = (*figures)[1];
        state.SetIterationTime(shownSeconds);
    }
    state.SetLabel(beside ? "beside three 255 KB pages" : "alone");
    state.counters["shown_s"] = shownSeconds;
    state.counters["peak_MB"] = peakMB;
    state.counters["within"] = peakMB <= 300 ? 1 : 0;
}
BENCHMARK(BM_ArticleBesidePagesShown)->DenseRange(0, 1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
