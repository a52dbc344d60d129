/*
 * Checks that text is percent-escaped by its UTF-8 bytes, so 中 becomes %E4%B8%AD, while characters
 * with a meaning in URLs and escapes already present pass through unchanged.
 */
#include "AFLib/libs/encoding/URLEncoding.h"

#include <gtest/gtest.h>

namespace {

TEST(URLEncoding, EscapesWhatAURLCannotHold)
{
    struct Case {
        const char* text;
        const char* encoded;
    };
    const Case cases[] = {
        { "a b中", "a%20b%E4%B8%AD" },
        { "/path?x=1&y=2", "/path?x=1&y=2" },
        { "!$&'()*+,-./:;=?@_~#[]", "!$&'()*+,-./:;=?@_~#[]" },
        { "100%25 done", "100%25%20done" },   // an existing escape stays
        { "\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D" },
        { "tab\tnew\n", "tab%09new%0A" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(URLEncoding::URLEncodedString(c.text), c.encoded) << c.text;
}

}  // namespace
