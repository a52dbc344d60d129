#pragma once
// A news article as a hostile server could write it, for the tests that open
// one in the article screen: what the page bounds leave slow (a long
// article, list items deep in tables that the layout budget flattens but
// still takes a second or so to lay out, style that matches much) and every
// hostile family after it. Its text starts "黄金走高".

#include "tests/support/Repeated.h"

#include <string>

namespace testsupport {

inline std::string hostileArticle()
{
    std::string html = "<html><head><meta charset=\"utf-8\"><style>" + repeated("*{color:#333}", 2000)
        + "p div div div div div div div{color:red}" + repeated("a>", 4000)
        + "a{color:red}</style></head><body><h2>黄金走高</h2>";
    while (html.size() < 700 * 1024)
        html += "<p>本周国际黄金震荡上行，周五收于 <b>1275.40</b> 美元/盎司，<span>涨 1.2%</span>。"
                "美元指数回落，Fed watchers expect a cut.</p>";
    html += "<a\"b>" + repeated("<table><tr><td>", 8) + repeated("<li>x", 1200);
    html += "<ol start=2147483600 style=\"list-style-type:upper-roman\"><li>x<li>x</ol>";
    html += repeated("<b><td>", 4096) + repeated("<div>", 47);
    return html + "</body></html>";
}

}  // namespace testsupport
