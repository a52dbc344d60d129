/*
 * Checks the text of alphabetic list markers against a table of numbers and styles, mostly where a
 * marker gains a letter or its first letter moves on.
 */
#include "platform/web/WebListItem.h"

#include <gtest/gtest.h>

using ui::listMarkerText;

// Alphabetic markers count with no zero digit: the last letter ends each
// run ("z", then "aa"), at every length.
TEST(WebListItem, AlphabeticMarkersEndEachRunOnTheLastLetter)
{
    // With 26 letters, 702 is 26 * 26 + 26, the last two-letter marker "zz", and 703 opens "aaa".
    // Greek has 24, so 25 is "αα" and 48, or 24 + 24, is "αω".
    struct Case {
        std::int64_t number;
        litehtml::list_style_type type;
        const char* text;
    } cases[] = {
        { 1, litehtml::list_style_type_lower_alpha, "a" },
        { 26, litehtml::list_style_type_lower_alpha, "z" },
        { 27, litehtml::list_style_type_lower_alpha, "aa" },
        { 52, litehtml::list_style_type_lower_alpha, "az" },
        { 53, litehtml::list_style_type_lower_alpha, "ba" },
        { 702, litehtml::list_style_type_lower_latin, "zz" },
        { 703, litehtml::list_style_type_lower_latin, "aaa" },
        { 26, litehtml::list_style_type_upper_alpha, "Z" },
        { 52, litehtml::list_style_type_upper_latin, "AZ" },
        { 24, litehtml::list_style_type_lower_greek, "ω" },
        { 25, litehtml::list_style_type_lower_greek, "αα" },
        { 48, litehtml::list_style_type_lower_greek, "αω" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(listMarkerText(c.number, c.type), c.text) << c.number;
}
