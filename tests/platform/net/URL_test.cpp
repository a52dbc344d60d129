/*
 * These tests pin down how text becomes a URL and how a reference is resolved against a base.
 * Parsing gives either a URL with its components or an empty result, so each test asserts success
 * before reading components.
 */
#include "platform/net/URL.h"

#include <gtest/gtest.h>

namespace {

TEST(URL, ParsesComponentsAndKeepsTheText)
{
    // The scheme component is lowercased, while the full text, the host's case and the percent
    // escape stay as written.
    auto url = net::URL::fromString("HTTP://user:pw@Example.com:8080/a/b%20c?x=1&y=2#top");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "HTTP://user:pw@Example.com:8080/a/b%20c?x=1&y=2#top");
    EXPECT_EQ(url->scheme(), "http");
    EXPECT_EQ(url->host(), "Example.com");
    EXPECT_EQ(url->port(), 8080);
    EXPECT_EQ(url->user(), "user");
    EXPECT_EQ(url->password(), "pw");
    EXPECT_EQ(url->path(), "/a/b%20c");
    EXPECT_EQ(url->query(), "x=1&y=2");
    EXPECT_EQ(url->fragment(), "top");

    auto plain = net::URL::fromString("https://h");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->path(), "/");
    EXPECT_FALSE(plain->port());
    // No port was written, so port() is empty and the effective one follows from the scheme.
    EXPECT_EQ(plain->effectivePort(), 443);
    EXPECT_FALSE(plain->query());
}

TEST(URL, RefusesWhatIsNotAnAbsoluteURL)
{
    // 99999 is above the largest port, 65535. The literal with raw bytes is split because a hex
    // escape would otherwise take in the digit 1 that follows.
    for (const char* text :
        { "", "list", "/path/only", "http://", "http://host/with space", "http://host/\r\nX: y", "http://host:99999/",
            "http://127.0.0.\xfb\xfb"
            "1/api",
            "http://host/a\xc3" })
        EXPECT_FALSE(net::URL::fromString(text)) << text;
    auto base = net::URL::fromString("http://host/api/");
    ASSERT_TRUE(base);
    EXPECT_FALSE(net::URL::resolve("list\xff", *base)) << "a reference that is not UTF-8";
    // Resolved, the escaped host becomes a raw byte that no URL may hold.
    auto noAuthority = net::URL::fromString("hps:/u");
    ASSERT_TRUE(noAuthority);
    EXPECT_FALSE(net::URL::resolve("s:///B8%AD", *noAuthority)) << "a resolved form that is not a URL";
    EXPECT_TRUE(net::URL::fromString("http://host/黄金")) << "UTF-8 text stays a URL as it was";
}

TEST(URL, ResolvesReferencesAgainstABase)
{
    auto base = net::URL::fromString("http://h/api/v1/list?q=1");
    ASSERT_TRUE(base);
    // A relative path replaces the last segment: "../x" drops "list", climbs out of "v1" and gives
    // /api/x. A query alone keeps the path, and "//" keeps only the scheme.
    const std::pair<const char*, const char*> cases[] = {
        { "item", "http://h/api/v1/item" },
        { "../x", "http://h/api/x" },
        { "/root", "http://h/root" },
        { "?q=2", "http://h/api/v1/list?q=2" },
        { "//other:81/p", "http://other:81/p" },
        { "https://abs/", "https://abs/" },
    };
    for (const auto& [reference, expected] : cases) {
        auto resolved = net::URL::resolve(reference, *base);
        ASSERT_TRUE(resolved) << reference;
        EXPECT_EQ(resolved->absoluteString(), expected) << reference;
    }
}

}  // namespace
