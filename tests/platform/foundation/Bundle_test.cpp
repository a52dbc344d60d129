/*
 * Checks what a bundle gives back from a folder on disk: texts from its strings tables, resource
 * files by name, type and subfolder, and values from Info.plist. The helpers write the folder
 * first and its path is handed to the Bundle, so the lookups run against real files. Expected
 * values cover the fallbacks too: a lookup that finds no text still returns one, while a resource
 * that is not there gives an empty result.
 */
#include "platform/foundation/Bundle.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Text.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// A resources folder with the given files (relative path -> bytes).
fs::path resources(const std::map<std::string, std::string>& files)
{
    fs::path root = ns::AppHome::makeTemporaryFolder("resources");
    for (const auto& [name, bytes] : files) {
        // The write needs its folder to exist, so "strings/Wide.strings" first gets a strings
        // folder; a bare name such as "Info.plist" has root itself as parent.
        fs::create_directories((root / name).parent_path());
        EXPECT_TRUE(ns::Files::writeAtomically(root / name, bytes));
    }
    return root;
}

std::string utf16LittleEndianWithMark(const std::string& text)
{
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : ns::toUtf16(text)) {
        // The low byte goes first, as the mark FF FE announces: U+884C is written as 4C 88. A
        // character beyond the basic plane arrives as two units and takes four bytes.
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

}  // namespace

TEST(Bundle, StringsTablesWithEscapesAndComments)
{
    // Backslashes are doubled for C++, so the table itself holds \n, \" and \U4E2D. The comment
    // carries quotes, an equals sign and a semicolon, which must not be taken for an entry.
    // \UD83D\UDE00 is a surrogate pair that has to be joined into the one character U+1F600.
    const std::string table = "\xEF\xBB\xBF/* A comment with \"quotes\" = and; */\n"
                              "\"hello\" = \"Hello, world\";  // to the end of the line\n"
                              "\"quoted\" = \"She said \\\"hi\\\" \\\\ back\";\n"
                              "\"lines\" =\n  \"one\\ntwo\\tthree\";\n"
                              "\"unicode\" = \"\\U4E2D\\u6587 \\UD83D\\UDE00\";\n"
                              "bare_key = bare.value;\n"
                              "\"same\";\n";
    ns::Bundle bundle(resources({ { "strings/Localizable.strings", table },
                                  { "strings/Wide.strings", utf16LittleEndianWithMark("\"title\" = \"行情\";") } }));
    struct Case {
        std::string key, value, table, expected;
    };
    // An empty table name reads Localizable. A key that is not found gives the value passed in, or
    // the key itself when that value is empty, and a table that does not exist ends the same way.
    const Case cases[] = {
        { "hello", "", "", "Hello, world" },
        { "quoted", "", "", "She said \"hi\" \\ back" },
        { "lines", "", "Localizable", "one\ntwo\tthree" },
        { "unicode", "", "", "中文 😀" },
        { "bare_key", "", "", "bare.value" },
        { "same", "", "", "same" },
        { "title", "", "Wide", "行情" },
        { "missing", "fallback", "", "fallback" },
        { "missing", "", "", "missing" },
        { "hello", "", "NoSuchTable", "hello" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(bundle.localizedString(c.key, c.value, c.table), c.expected) << c.key << " in " << c.table;
}

TEST(Bundle, AMalformedTableIsLoggedAndFallsBack)
{
    ns::Bundle bundle(resources({ { "strings/Localizable.strings", "\"a\" = \"1\";\n\"b\" = \"unterminated;\n" } }));
    ns::LogCapture log;
    EXPECT_EQ(bundle.localizedString("a", "default"), "default");
    EXPECT_TRUE(log.contains("unterminated string at line 2"));
}

TEST(Bundle, ResourcesAndInformationDictionary)
{
    auto info = ns::PropertyList::dataWithPropertyList({ { "CFBundleShortVersionString", "2.3" }, { "CFBundleDisplayName", "行情" } },
                                                       ns::PropertyList::Format::XML);
    fs::path root = resources({ { "Info.plist", *info }, { "images/logo.png", "PNG!" }, { "sound.plist", "<plist/>" } });
    ns::Bundle bundle(root);

    EXPECT_EQ(bundle.pathForResource("logo", "png", "images"), root / "images" / "logo.png");
    // The extension may also stand in the name, with the type left empty.
    EXPECT_EQ(bundle.pathForResource("sound.plist", ""), root / "sound.plist");
    // Subfolders are not searched: the logo lies in images, so without that folder's name it is
    // not found.
    EXPECT_FALSE(bundle.pathForResource("logo", "png"));
    EXPECT_FALSE(bundle.pathForResource("images", ""));  // a folder is no resource
    EXPECT_EQ(bundle.URLForResource("logo", "png", "images"), "file://" + (root / "images" / "logo.png").string());
    EXPECT_EQ(bundle.contentsOfResource("logo", "png", "images"), ns::Data({ 'P', 'N', 'G', '!' }));

    EXPECT_EQ(bundle.shortVersionString(), "2.3");
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleDisplayName"), "行情");
    EXPECT_EQ(bundle.bundleIdentifier(), "com.brenmoor.client");  // defaults fill the rest
    EXPECT_FALSE(bundle.executableName().empty());
    EXPECT_TRUE(bundle.objectForInfoDictionaryKey("NoSuchKey").is_null());
}
