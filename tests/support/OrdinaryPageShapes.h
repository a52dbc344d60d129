#pragma once
// Ordinary pages of the shapes people write besides news articles, for the
// tests and benchmarks that hold a page's making to its work: a reference
// manual of many small tables, an outline of nested lists with links, a
// wiki article with floated info boxes and footnotes, a forum thread of
// nested quotes, a source listing of highlighted spans, a glossary of
// definition lists, an API reference of signatures, and long articles in
// English and Chinese; and the densest (20 to 26 bytes an element):
// a manual of one-line options in <code>, signatures and source listings
// with a span for every token. Each is `bytes` long (give or take a section) and
// ends with a last paragraph ("The end", or "全文完" in Chinese).

#include "tests/support/OrdinaryArticles.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace testsupport {

namespace shapes {

constexpr std::array<std::string_view, 24> kWords { "the", "value", "is", "read", "when", "a", "client", "opens", "its",
    "file", "and", "each", "entry", "holds", "one", "name", "for", "this", "list", "of", "options", "set", "by",
    "default" };

// `count` words of prose, picked by `seed`.
inline void appendWords(std::string& html, std::size_t seed, std::size_t count)
{
    for (std::size_t w = 0; w < count; ++w) {
        html += kWords[(seed * 7 + w * 13) % kWords.size()];
        html += w + 1 < count ? " " : ".";
    }
}

constexpr std::array<std::string_view, 12> kOptions { "timeout", "retries", "buffers", "max_size", "log_level",
    "encoding", "port", "host", "verbose", "cache", "workers", "backlog" };

inline std::string number(std::size_t n) { return std::to_string(n); }

inline std::string page(std::string_view style)
{
    return "<html><head><style>" + std::string(style) + "</style></head><body>";
}

inline std::string end(std::string html) { return html + "<p>The end</p></body></html>"; }

}  // namespace shapes

// Sections of a heading, a paragraph with a link and a table of three to
// six options: their names, meanings and defaults.
inline std::string referenceManual(std::size_t bytes)
{
    using namespace shapes;
    std::string html = page("body{margin:8px;font-family:serif}table{border-collapse:collapse;margin:6px 0}"
                            "th,td{border:1px solid #ccc;padding:2px 6px;text-align:left}code{font-family:monospace}");
    html.reserve(bytes + 4096);
    for (std::size_t n = 1; html.size() < bytes; ++n) {
        html += "<h3 id=\"opt" + number(n) + "\">" + number(n / 20 + 1) + "." + number(n % 20) + " Options of part "
            + number(n) + "</h3><p>";
        appendWords(html, n, 40 + n % 40);
        html += " See <a href=\"#opt" + number(n / 2 + 1) + "\">the options of part " + number(n / 2 + 1)
            + "</a>.</p><table><tr><th>Name</th><th>Meaning</th><th>Default</th></tr>";
        for (std::size_t row = 0; row < 3 + n % 4; ++row) {
            html += "<tr><td><code>" + std::string(kOptions[(n + row * 5) % kOptions.size()]) + "</code></td><td>";
            appendWords(html, n + row, 8 + (n + row) % 9);
            html += "</td><td>" + number(row * 16) + "</td></tr>";
        }
        html += "</table>";
    }
    return end(std::move(html));
}

// An outline: lists nested one to eight deep, each item a link and a few
// words.
inline std::string nestedOutline(std::size_t bytes)
{
    using namespace shapes;
    std::string html = page("body{margin:8px}ul{margin:2px 0;padding-left:18px}li{margin:1px 0}");
    html.reserve(bytes + 4096);
    std::size_t depth = 0;
    for (std::size_t n = 1; html.size() < bytes; ++n) {
        // Down a level, up a few, or on: a walk between 1 and 8 deep.
        const std::size_t wanted = 1 + (n * 5 + n / 7) % 8;
        while (depth < wanted) {
            html += "<ul>";
            ++depth;
        }
        while (depth > wanted) {
            html += "</ul>";
            --depth;
        }
        html += "<li><a href=\"/topics/" + number(n) + "\">Topic " + number(n) + "</a> ";
        appendWords(html, n, 4 + n % 9);
        html += "</li>";
    }
    while (depth-- > 0)
        html += "</ul>";
    return end(std::move(html));
}

// Sections of paragraphs with footnote marks, an info box floated right
// now and then, and the footnotes in a list at the end.
inline std::string wikiArticle(std::size_t bytes)
{
    using namespace shapes;
    std::string html = page("body{margin:8px;line-height:1.5}.infobox{float:right;width:120px;margin:0 0 8px 8px;"
                            "border:1px solid #aaa;background:#f8f9fa;font-size:88%}.infobox td{padding:1px 3px}"
                            "sup{font-size:75%}ol.refs{font-size:90%}");
    html.reserve(bytes + bytes / 8 + 4096);
    std::size_t notes = 0;
    std::string references = "<h2>References</h2><ol class=\"refs\">";
    for (std::size_t n = 1; html.size() + references.size() < bytes; ++n) {
        if (n % 6 == 1) {
            html += "<h2>Section " + number(n / 6 + 1) + "</h2><table class=\"infobox\"><caption>Facts</caption>";
            for (std::size_t row = 0; row < 5; ++row)
                html += "<tr><th>Field " + number(row) + "</th><td><a href=\"/wiki/" + number(n + row) + "\">Entry "
                    + number(n * 5 + row) + "</a></td></tr>";
            html += "</table>";
        }
        html += "<p>";
        appendWords(html, n, 30);
        ++notes;
        html +=
            "<sup id=\"r" + number(notes) + "\"><a href=\"#n" + number(notes) + "\">[" + number(notes) + "]</a></sup> ";
        appendWords(html, n + 3, 25);
        html += " <a href=\"/wiki/" + number(n) + "\">Related " + number(n) + "</a>.</p>";
        references += "<li id=\"n" + number(notes) + "\"><a href=\"#r" + number(notes) + "\">^</a> Source "
            + number(notes) + ", <i>Journal of entries</i>, page " + number(notes % 300) + ".</li>";
    }
    return end(html + references + "</ol>");
}

// Posts, each quoting the one before it, which quoted the one before it:
// quotes nested up to four deep, with the poster's name and a signature.
inline std::string forumThread(std::size_t bytes)
{
    using namespace shapes;
    std::string html =
        page("body{margin:8px}.post{border-bottom:1px solid #ddd;padding:6px 0}"
             "blockquote{margin:4px 0 4px 12px;padding:4px;border-left:3px solid #ccc;background:#f6f6f6}"
             ".sig{color:#888;font-size:85%}");
    html.reserve(bytes + 4096);
    for (std::size_t n = 1; html.size() < bytes; ++n) {
        html += "<div class=\"post\"><p><b><a href=\"/users/" + number(n % 97) + "\">member" + number(n % 97)
            + "</a></b> wrote:</p>";
        const std::size_t quotes = n % 5;
        for (std::size_t q = 0; q < quotes; ++q)
            html += "<blockquote><p><b>member" + number((n + q) % 97) + "</b> wrote:</p>";
        for (std::size_t q = quotes; q > 0; --q) {
            html += "<p>";
            appendWords(html, n + q, 12 + q * 3);
            html += "</p></blockquote>";
        }
        html += "<p>";
        appendWords(html, n, 25 + n % 30);
        html += "</p><p class=\"sig\">-- sent from my phone</p></div>";
    }
    return end(std::move(html));
}

// A listing of code: numbered lines with keywords, names, strings,
// numbers and comments in spans of their colours.
inline std::string sourceListing(std::size_t bytes)
{
    using namespace shapes;
    std::string html = page("body{margin:8px}pre{font-family:monospace;white-space:pre;background:#fafafa}"
                            ".ln{color:#999}.kw{color:#a626a4;font-weight:bold}.fn{color:#4078f2}.st{color:#50a14f}"
                            ".nu{color:#986801}.co{color:#a0a1a7;font-style:italic}");
    html.reserve(bytes + 4096);
    for (std::size_t file = 1; html.size() < bytes; ++file) {
        html += "<h3>src/module" + number(file) + ".c</h3><pre>";
        for (std::size_t line = 1; line <= 200 && html.size() < bytes; ++line) {
            html += "<span class=\"ln\">" + number(line) + "</span> ";
            switch (line % 4) {
            case 0: html += "<span class=\"co\">/* read the entry " + number(line) + " of the list */</span>"; break;
            case 1:
                html += "<span class=\"kw\">static</span> <span class=\"kw\">int</span> <span class=\"fn\">entry"
                    + number(line) + "</span>(<span class=\"kw\">const</span> <span class=\"kw\">char</span> *name) {";
                break;
            case 2:
                html +=
                    "    <span class=\"kw\">return</span> <span class=\"fn\">lookup</span>(name, <span class=\"st\">"
                    "\"option_"
                    + number(line) + "\"</span>, <span class=\"nu\">" + number(line * 8) + "</span>);";
                break;
            default: html += "}"; break;
            }
            html += "\n";
        }
        html += "</pre>";
    }
    return end(std::move(html));
}

// A glossary: terms and their definitions in lists of definitions, a
// letter's heading before each.
inline std::string definitionLists(std::size_t bytes)
{
    using namespace shapes;
    std::string html = page("body{margin:8px}dt{font-weight:bold;margin-top:6px}dd{margin-left:24px}");
    html.reserve(bytes + 4096);
    for (std::size_t n = 1; html.size() < bytes; ++n) {
        if (n % 40 == 1)
            html += "<h2>" + std::string(1, char('A' + (n / 40) % 26)) + "</h2><dl>";
        html += "<dt id=\"t" + number(n) + "\">term " + number(n) + "</dt><dd>";
        appendWords(html, n, 15 + n % 25);
        html += " See also <a href=\"#t" + number(n / 3 + 1) + "\">term " + number(n / 3 + 1) + "</a>.</dd>";
        if (n % 40 == 0)
            html += "</dl>";
    }
    return end(html + "</dl>");
}

// An API reference: for each function its signature in a code block of
// typed spans, a description, and a table of its parameters.
inline std::string apiReference(std::size_t bytes)
{
    using namespace shapes;
    std::string html = page("body{margin:8px}.sig{font-family:monospace;background:#f4f4f4;padding:4px;"
                            "border-left:3px solid #4078f2}.ty{color:#a626a4}.nm{font-weight:bold}.pa{color:#986801}"
                            "table{border-collapse:collapse}td{border:1px solid #ddd;padding:2px 4px}");
    html.reserve(bytes + 4096);
    for (std::size_t n = 1; html.size() < bytes; ++n) {
        const std::size_t params = 1 + n % 4;
        html += "<h4 id=\"f" + number(n) + "\">client_call" + number(n)
            + "</h4><div class=\"sig\"><code>"
              "<span class=\"ty\">int</span> <span class=\"nm\">client_call"
            + number(n) + "</span>(";
        for (std::size_t p = 0; p < params; ++p)
            html += std::string(p ? ", " : "") + "<span class=\"ty\">const struct entry *</span> <span class=\"pa\">arg"
                + number(p) + "</span>";
        html += ");</code></div><p>";
        appendWords(html, n, 18 + n % 20);
        html += " Returns what <a href=\"#f" + number(n / 2 + 1) + "\">client_call" + number(n / 2 + 1)
            + "</a> returns.</p><table>";
        for (std::size_t p = 0; p < params; ++p) {
            html += "<tr><td><code>arg" + number(p) + "</code></td><td>";
            appendWords(html, n + p, 8);
            html += "</td></tr>";
        }
        html += "</table>";
    }
    return end(std::move(html));
}

// A reference manual written densely: each option a row of its name, a
// short meaning and its default, the name and the default in <code>.
inline std::string denseReferenceManual(std::size_t bytes)
{
    using namespace shapes;
    std::string html = page("body{margin:8px}table{border-collapse:collapse}th,td{border:1px solid #ccc;"
                            "padding:1px 4px}code{font-family:monospace;background:#f4f4f4}");
    html.reserve(bytes + 4096);
    for (std::size_t n = 1; html.size() < bytes; ++n) {
        html += "<h3 id=\"s" + number(n) + "\">" + number(n)
            + " Settings</h3><table><tr><th>Name</th><th>Meaning</th><th>Default</th></tr>";
        for (std::size_t row = 0; row < 8; ++row) {
            const std::string_view option = kOptions[(n + row * 5) % kOptions.size()];
            html += "<tr><td><code>" + std::string(option) + "</code></td><td>";
            appendWords(html, n + row, 8 + (n + row) % 8);
            html += "</td><td><code>" + number(row * 16) + "</code></td></tr>";
        }
        html += "</table>";
    }
    return end(std::move(html));
}

// An API reference of signatures only, as a highlighter writes them: every
// type, name, parameter and mark of punctuation in a span of its class.
inline std::string apiSignatures(std::size_t bytes)
{
    using namespace shapes;
    std::string html = page("body{margin:8px}pre{font-family:monospace;margin:2px 0}.k{color:#a626a4}"
                            ".t{color:#c18401}.n{font-weight:bold}.v{color:#986801}.p{color:#383a42}");
    html.reserve(bytes + 4096);
    for (std::size_t n = 1; html.size() < bytes; ++n) {
        const std::size_t params = 1 + n % 4;
        html += "<pre id=\"f" + number(n) + "\"><span class=\"k\">int</span> <span class=\"n\">call" + number(n)
            + "</span><span class=\"p\">(</span>";
        for (std::size_t p = 0; p < params; ++p)
            html += std::string(p ? "<span class=\"p\">,</span> " : "")
                + "<span class=\"k\">const</span> <span class=\"t\">entry</span><span class=\"p\">*</span> "
                  "<span class=\"v\">a"
                + number(p) + "</span>";
        html += "<span class=\"p\">);</span></pre>";
    }
    return end(std::move(html));
}

// Source as a highlighter writes it: a span for every token, punctuation
// included, with short class names.
inline std::string denseSourceListing(std::size_t bytes)
{
    using namespace shapes;
    std::string html = page("pre{font-family:monospace}.k{color:#a626a4}.n{color:#4078f2}.o{color:#383a42}"
                            ".s{color:#50a14f}.m{color:#986801}.c{color:#a0a1a7}");
    html.reserve(bytes + 4096);
    html += "<pre>";
    for (std::size_t line = 1; html.size() < bytes; ++line) {
        switch (line % 3) {
        case 0:
            html += "<span class=\"k\">if</span> <span class=\"o\">(</span><span class=\"n\">n</span> "
                    "<span class=\"o\">&gt;</span> <span class=\"m\">"
                + number(line % 100) + "</span><span class=\"o\">)</span>";
            break;
        case 1:
            html += "  <span class=\"n\">x</span><span class=\"o\">=</span><span class=\"n\">f</span>"
                    "<span class=\"o\">(</span><span class=\"n\">y</span><span class=\"o\">,</span>"
                    "<span class=\"m\">"
                + number(line % 10) + "</span><span class=\"o\">);</span>";
            break;
        default:
            html += line % 5 ? "<span class=\"k\">return</span> <span class=\"n\">x</span><span class=\"o\">;</span>"
                             : "<span class=\"c\">// step " + number(line) + "</span>";
            break;
        }
        html += "\n";
    }
    return end(html + "</pre>");
}

// Every shape, by name, for the tables of ordinary pages.
struct OrdinaryShape {
    const char* name;
    std::string (*html)(std::size_t bytes);
};
inline constexpr OrdinaryShape kOrdinaryShapes[] = {
    { "reference manual", referenceManual },
    { "nested outline", nestedOutline },
    { "wiki article", wikiArticle },
    { "forum thread", forumThread },
    { "source listing", sourceListing },
    { "definition lists", definitionLists },
    { "API reference", apiReference },
    { "English article", englishArticle },
    { "Chinese article", [](std::size_t bytes) { return chineseArticle(bytes); } },
    { "API signatures", apiSignatures },
    { "dense source listing", denseSourceListing },
};
// Apart: made with its tags up to 512 KB; from 1 MB its tables pass what
// a making may hold.
inline constexpr OrdinaryShape kDenseReferenceManual { "dense reference manual", denseReferenceManual };

}  // namespace testsupport
