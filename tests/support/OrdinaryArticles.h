#pragma once
// Long articles as ordinary news sites write them, for the tests and
// benchmarks that show one whole: English paragraphs of 40 to 120 short
// words with a link each (with headings, a list, a table and an image now
// and then), and plain Chinese paragraphs. Each ends with the paragraph
// "The end" / "全文完", and is `bytes` long before it.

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
