/*
 * Runs markupEscape over pairs of input and expected output: the ampersand, angle brackets and
 * both quotes become entities, while Chinese text and a stray non-UTF-8 byte come through
 * unchanged.
 */
#include "platform/foundation/MarkupEscape.h"

#include <gtest/gtest.h>

#include <utility>

TEST(MarkupEscape, EveryMarkupCharacterBecomesItsEntity)
{
    const std::pair<const char*, const char*> cases[] = {
        { "", "" }, { "金价 1,234.5", "金价 1,234.5" }, { "<b>A & B</b>", "&lt;b&gt;A &amp; B&lt;/b&gt;" },
        { "src='x?a=1&b=\"2\"'", "src=&#39;x?a=1&amp;b=&quot;2&quot;&#39;" },
        { "&amp;", "&amp;amp;" },  // escaped text is escaped again, not trusted
        { "\xFF<", "\xFF&lt;" },  // other bytes pass through
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(ns::markupEscape(text), want) << text;
}
