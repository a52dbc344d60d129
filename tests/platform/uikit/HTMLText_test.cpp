// The readable text of HTML pages: what is kept, in order, and what is not.
#include "platform/uikit/HTMLText.h"

#include <gtest/gtest.h>

namespace {

using Kind = ui::HTMLText::Kind;
using Blocks = std::vector<ui::HTMLText::Block>;

TEST(HTMLTextTest, PagesGiveTheirTextInOrder)
{
    struct Case {
        const char* html;
        Blocks blocks;
    };
    // Two &nbsp; become one space, and <br><br> splits the paragraph without leaving an empty
    // block. The title is left out only if the first heading equals it exactly: "金价 上涨" has a
    // space more, so the title stays, although the second heading does match.
    const Case cases[] = {
        { "<html><head><title> 标题 </title><style>p{}</style><script>alert('x')</script></head>"
          "<body><h2>小标题</h2><p>第一段&nbsp;&nbsp;文字<br><br>第二段</p><img src=a.png "
          "alt=\"走势图\"></body></html>",
            { { Kind::Title, "标题" }, { Kind::Heading, "小标题" }, { Kind::Paragraph, "第一段 文字" },
                { Kind::Paragraph, "第二段" }, { Kind::Image, "走势图" } } },
        // An article repeating its title as its first heading shows it once.
        { "<head><title>金价上涨</title></head><body><h2>金价 上涨</h2><h2>金价上涨</h2></body>",
            { { Kind::Title, "金价上涨" }, { Kind::Heading, "金价 上涨" }, { Kind::Heading, "金价上涨" } } },
        { "<head><title>金价上涨</title></head><body><h2>金价上涨</h2><p>正文</p></body>",
            { { Kind::Heading, "金价上涨" }, { Kind::Paragraph, "正文" } } },
        { "plain <b>text</b>\n with  spaces", { { Kind::Paragraph, "plain text with spaces" } } },
        { "<p>unclosed<div>nested", { { Kind::Paragraph, "unclosed" }, { Kind::Paragraph, "nested" } } },
        { "", {} },
        { "<script>only()</script>", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::HTMLText::blocks(c.html), c.blocks) << c.html;
}

TEST(HTMLTextTest, DeepNestingIsReadWithoutRecursion)
{
    std::string html;
    // The tags are never closed, so the text lies 20000 levels deep, where one call per level
    // could use up the stack.
    for (int i = 0; i < 20000; ++i)
        html += "<div>";
    html += "深";
    // The limit rules out a block for each empty <div>, but leaves open whether text this deep is
    // kept.
    EXPECT_LE(ui::HTMLText::blocks(html).size(), 1u);
}

}  // namespace
