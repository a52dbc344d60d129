#pragma once
// Long articles as ordinary news sites write them, for the tests and
// benchmarks that show one whole: English paragraphs of 40 to 120 short
// words with a link each (with headings, a list, a table and an image now
// and then), Chinese paragraphs with a bold price and a link each (or
// plain), and a long technical page as documentation sites write one
// (chapters of prose with links, code blocks in <pre>, tables, a contents
// list of links to every section). Each but the Chinese article with
// prices ends with the paragraph "The end" / "全文完", and is `bytes` long
// before it.

#include <array>
#include <string>
#include <string_view>

namespace testsupport {

inline std::string englishArticle(std::size_t bytes)
{
    constexpr std::array<std::string_view, 24> kWords { "the", "market", "rose", "as", "gold", "fell", "on", "news",
        "of", "a", "cut", "in", "rates", "by", "banks", "and", "oil", "was", "up", "at", "its", "best", "week",
        "since" };
    std::string html = "<html><head><style>body{margin:10px;font-size:16px;line-height:1.6}"
                       "td{border-bottom:1px solid #ddd}</style></head><body>";
    html.reserve(bytes + 1024);
    for (std::size_t n = 1; html.size() < bytes; ++n) {
        if (n % 12 == 0)
            html += "<h2>Section " + std::to_string(n / 12) + "</h2>";
        html += "<p>";
        const std::size_t words = 40 + n * 37 % 81;
        for (std::size_t w = 0; w < words; ++w) {
            if (w == words / 2)
                html += "<a href=\"/news/" + std::to_string(n) + "\">read more</a> ";
            html += kWords[(n * 7 + w * 13) % kWords.size()];
            html += w + 1 < words ? " " : ".";
        }
        html += "</p>";
        if (n % 20 == 0)
            html += "<ul><li>Gold 1275.40<li>Oil 61.20</ul><table><tr><td>Dow<td>25,883</table>"
                    "<img src=\"/chart.png\" width=300 height=200>";
    }
    return html + "<p>The end</p></body></html>";
}

inline std::string technicalPage(std::size_t bytes)
{
    constexpr std::array<std::string_view, 20> kWords { "the", "buffer", "is", "flushed", "when", "a", "client",
        "reads", "from", "its", "socket", "and", "each", "request", "holds", "one", "lock", "on", "this", "queue" };
    std::string html = "<html><head><style>body{margin:8px;font-family:serif;line-height:1.5}"
                       "pre{background:#f6f8fa;padding:8px;font-family:monospace;white-space:pre}"
                       "table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:2px 6px}"
                       "nav a{display:block}code{color:#c7254e}</style></head><body><nav>";
    html.reserve(bytes + 4096);
    // The contents: a link to every section the page will hold.
    const std::size_t sections = bytes / 6000 + 1;
    for (std::size_t n = 1; n <= sections; ++n)
        html += "<a href=\"#s" + std::to_string(n) + "\">" + std::to_string(n / 10 + 1) + "." + std::to_string(n % 10)
            + " Section</a>";
    html += "</nav>";
    for (std::size_t n = 1; html.size() < bytes; ++n) {
        if (n % 10 == 1)
            html += "<h1>Chapter " + std::to_string(n / 10 + 1) + "</h1>";
        html += "<h2 id=\"s" + std::to_string(n) + "\">Section " + std::to_string(n) + "</h2>";
        for (std::size_t p = 0; p < 4; ++p) {
            html += "<p>";
            const std::size_t words = 50 + (n * 13 + p * 7) % 70;
            for (std::size_t w = 0; w < words; ++w) {
                if (w % 25 == 12)
                    html += "<a href=\"/doc/api/" + std::to_string((n * 31 + w) % 997) + ".html\">see the reference</a> ";
                else if (w % 17 == 5)
                    html += "<code>flush()</code> ";
                html += kWords[(n * 3 + p * 11 + w * 7) % kWords.size()];
                html += w + 1 < words ? " " : ".";
            }
            html += "</p>";
        }
        html += "<pre>";
        for (std::size_t line = 0; line < 12; ++line)
            html += "    if (queue.size() &gt; " + std::to_string(line * n % 64) + ") { client.read(buffer, "
                + std::to_string(line + 4096) + "); }\n";
        html += "</pre>";
        if (n % 3 == 0) {
            html += "<table><tr><th>Option</th><th>Default</th><th>Meaning</th></tr>";
            for (std::size_t row = 0; row < 6; ++row)
                html += "<tr><td><code>opt_" + std::to_string(row) + "</code></td><td>" + std::to_string(row * 64)
                    + "</td><td>how many buffers a client holds</td></tr>";
            html += "</table>";
        }
    }
    return html + "<p>The end</p></body></html>";
}

// Chinese paragraphs, each with a bold price and a link when `marked`, a
// heading every twelve and a small table and numbered list every twenty;
// ends with its last paragraph, no closing one.
inline std::string chineseArticle(std::size_t bytes, bool marked = true)
{
    std::string html = "<html><head><style>body{margin:10px;font-size:16px;line-height:1.6}"
                       "h2{color:#c62828}td{border-bottom:1px solid #ddd;padding:4px}</style></head><body>";
    html.reserve(bytes + 1024);
    for (int n = 1; html.size() < bytes; ++n) {
        if (n % 12 == 0)
            html += "<h2>第" + std::to_string(n / 12) + "节 市场回顾</h2>";
        const std::string price =
            std::to_string(1200 + n % 90) + "." + (n % 100 < 10 ? "0" : "") + std::to_string(n % 100);
        if (marked)
            html += "<p>本周国际黄金震荡上行，周五收于 <b>" + price
                + "</b> 美元/盎司。美元指数回落至 96.5 附近，"
                  "<a href=\"/n/"
                + std::to_string(n) + "\">Fed watchers</a> expect a cut.</p>";
        else
            html += "<p>本周国际黄金震荡上行，周五收于 " + price
                + " 美元/盎司。美元指数回落至 96.5 附近，"
                  "Fed watchers expect a cut in the coming months.</p>";
        if (n % 20 == 0)
            html += "<table><tr><td>黄金</td><td>1275.40</td></tr></table><ol><li>关注非农数据</li></ol>";
    }
    return html + "</body></html>";
}

inline std::string plainChineseArticle(std::size_t bytes)
{
    std::string html = "<html><head><style>body{margin:10px;font-size:16px;line-height:1.6}</style></head><body>";
    html.reserve(bytes + 1024);
    while (html.size() < bytes)
        html +=
            "<p>"
            "本周国际黄金震荡上行，周五收于一千二百七十五美元每盎司。美元指数回落，市场普遍预期央行将在未来数月降息，"
            "投资者关注就业数据与通胀走势，避险需求仍然较强。</p>";
    return html + "<p>全文完</p></body></html>";
}

}  // namespace testsupport
