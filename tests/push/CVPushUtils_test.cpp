/*
 * Checks the CVPushUtils helpers that read JSON replies, cut and encode text, dump a view tree,
 * join images and open the store sheet, along with the presets of CVPushStringEncoding. Many cases
 * pin the answer to bad input: some helpers give a neutral value, such as empty text or
 * kNoInteger, while others give nullopt. The store sheet is a shared object, so its test resets it
 * at both ends; the other tests build what they need locally.
 */
#include "push/CVPushStringEncoding.h"
#include "push/CVPushUtils.h"

#include "platform/services/StoreProductSheet.h"
#include "platform/uikit/ViewController.h"

#include <gtest/gtest.h>

namespace {

TEST(CVPushUtils, DictionaryReaders)
{
    const CVJsonValue reply = { { "s", "text" }, { "n", 42 }, { "r", 2.5 }, { "z", nullptr }, { "d", { { "k", 1 } } },
                                { "digits", "123" }, { "letters", "12ab" }, { "neg", "-7" } };
    // A null, a missing key and an empty key all read as empty text, so a caller cannot tell them
    // apart.
    struct { const char* key; const char* text; } strings[] = {
        { "s", "text" }, { "n", "42" }, { "r", "2.5" }, { "z", "" }, { "missing", "" }, { "", "" },
    };
    for (auto c : strings)
        EXPECT_EQ(CVPushUtils::getStringFromDictionary(reply, c.key), c.text) << c.key;
    EXPECT_EQ(CVPushUtils::getStringFromDictionary(CVJsonValue::array({ 1 }), "s"), "");

    // A real number loses its fraction, 2.5 giving 2, and text counts only if all of it is a
    // number: "12ab" gives kNoInteger, not 12.
    struct { const char* key; long long value; } integers[] = {
        { "n", 42 }, { "r", 2 }, { "digits", 123 }, { "neg", -7 }, { "letters", CVPushUtils::kNoInteger },
        { "missing", CVPushUtils::kNoInteger }, { "d", CVPushUtils::kNoInteger }, { "z", CVPushUtils::kNoInteger },
    };
    for (auto c : integers)
        EXPECT_EQ(CVPushUtils::getIntergerFromDictionary(reply, c.key), c.value) << c.key;

    EXPECT_EQ(CVPushUtils::getDictionaryFromDictionary(reply, "d"), (CVJsonValue { { "k", 1 } }));
    // A value of another type gives an empty object, so the result can be read further without a
    // null check.
    EXPECT_EQ(CVPushUtils::getDictionaryFromDictionary(reply, "s"), CVJsonValue::object());
}

TEST(CVPushUtils, TextHelpers)
{
    EXPECT_EQ(CVPushUtils::subString("abcdef", 4), "abcd");
    // The limit counts bytes and characters stay whole: the second 3-byte character would end at
    // byte 6, past 4, so only the first is kept.
    EXPECT_EQ(CVPushUtils::subString("\xE4\xB8\xAD\xE6\x96\x87", 4), "\xE4\xB8\xAD");
    // A limit of 0 means no limit, not an empty result.
    EXPECT_EQ(CVPushUtils::subString("abc", 0), "abc");
    EXPECT_EQ(CVPushUtils::subString("", 4), std::nullopt);

    // Spaces around a number are accepted, and whole numbers pass as floats too. A lone sign or
    // point has no digit and is neither.
    struct { const char* text; bool isInt; bool isFloat; } numbers[] = {
        { "12", true, true }, { " -3 ", true, true }, { "1.5", false, true }, { "1e3", false, true },
        { "12a", false, false }, { "", false, false }, { ".", false, false }, { "+", false, false },
    };
    for (auto c : numbers) {
        EXPECT_EQ(CVPushUtils::isPureInt(c.text), c.isInt) << c.text;
        EXPECT_EQ(CVPushUtils::isPureFloat(c.text), c.isFloat) << c.text;
    }

    // Of the punctuation here only "~" stays as it is. A space becomes %20, not "+", and text
    // outside ASCII is escaped byte by byte.
    EXPECT_EQ(CVPushUtils::urlEncode("a b&c=d/\xE4\xB8\xAD!*'\"();:@+$,?%#[]~"),
              "a%20b%26c%3Dd%2F%E4%B8%AD%21%2A%27%22%28%29%3B%3A%40%2B%24%2C%3F%25%23%5B%5D~");
    EXPECT_EQ(CVPushUtils::urlDecode("a%20%E4%B8%AD"), "a \xE4\xB8\xAD");
    EXPECT_EQ(CVPushUtils::urlDecode("%ZZ"), std::nullopt);

    const CVJsonValue query = CVPushUtils::dictionaryWithQueryString("a=1&b=x%20y&bad&c=1=2&d=");
    // A piece must hold exactly one "=": "bad" has none and "c=1=2" has two, so both are dropped,
    // while "d=" is kept with an empty value.
    EXPECT_EQ(query, (CVJsonValue { { "a", "1" }, { "b", "x y" }, { "d", "" } }));
    EXPECT_EQ(CVPushUtils::queryStringWithDictionary({ { "z", "a b" }, { "a", 1 } }), "z=a%20b&a=1");

    EXPECT_EQ(CVPushUtils::base64Encode("foob"), "Zm9vYg==");
    for (int i = 0; i < 100; ++i) {
        // Both bounds belong to the range, so -2 and 2 are valid draws.
        const long long n = CVPushUtils::getRand(-2, 2);
        EXPECT_TRUE(n >= -2 && n <= 2) << n;
    }
    EXPECT_EQ(CVPushUtils::getRand(5, 5), 5);
    EXPECT_EQ(CVPushUtils::getRand(LLONG_MIN, LLONG_MIN), LLONG_MIN);
    EXPECT_EQ(CVPushUtils::getRand(3, 1), 3);  // an empty range
}

TEST(CVPushUtils, JsonRoundTripAndLog)
{
    EXPECT_EQ(CVPushUtils::JSONFragment({ { "b", 1 }, { "a", "x" } }), R"({"b":1,"a":"x"})");
    EXPECT_EQ(CVPushUtils::JSONValue(R"({"success":"ok"})"), (CVJsonValue { { "success", "ok" } }));
    EXPECT_EQ(CVPushUtils::JSONValue("oops"), std::nullopt);
    EXPECT_FALSE(CVPushUtils::openLog());
}

TEST(CVPushStringEncoding, PresetsDecode)
{
    EXPECT_EQ(CVPushStringEncoding::hexStringEncoding().decode("0aFf"), (ns::Data { 0x0A, 0xFF }));
    // Ten letters of 5 bits give 50 bits, which is six whole bytes with two bits left over. The
    // "=" signs carry no data.
    EXPECT_EQ(CVPushStringEncoding::rfc4648Base32StringEncoding().stringByDecoding("MZXW6YTBOI======"), "foobar");
    EXPECT_FALSE(CVPushStringEncoding::stringEncodingWithString("012"));
}

}  // namespace

#include "platform/foundation/Log.h"
#include "platform/graphics/RasterContext.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/View.h"

namespace {

TEST(CVPushUtils, PrintsViewHierarchy)
{
    ui::View root({ 0, 0, 320, 480 });
    auto bar = std::make_shared<ui::View>(ui::Rect { 0, 0, 320, 44 });
    bar->addSubview(std::make_shared<ui::View>(ui::Rect { 8, 6, 30, 30 }));
    root.addSubview(bar);
    root.addSubview(std::make_shared<ui::View>(ui::Rect { 0, 44, 320, 436 }));
    ns::LogCapture capture;
    // The root itself is not printed. Its subviews start at the given level, each deeper level
    // adds "-|", and an empty line closes each list of subviews; a view without subviews adds
    // none.
    CVPushUtils::printViewHierarchy(root, 1);
    EXPECT_EQ(capture.lines(), (std::vector<std::string> {
                                   "|<ui::View; frame = (0 0; 320 44)>",
                                   "|-|<ui::View; frame = (8 6; 30 30)>",
                                   "",
                                   "|<ui::View; frame = (0 44; 320 436)>",
                                   "",
                               }));
}

ui::Image filled(cg::Color color, double side)
{
    auto context = cg::RasterContext::make({ side, side }, 2);
    context->setFillColor(color);
    context->fillRect({ 0, 0, side, side });
    return ui::Image(context->image());
}

TEST(CVPushUtils, AddImageDrawsOverTheBase)
{
    // The first image is drawn over the second, which sets the size: the blue square of 2 covers
    // the top left of the red one of 4, and the far corner stays red.
    const ui::Image joined = CVPushUtils::addImage(filled(cg::Color::blue(), 2), filled(cg::Color::red(), 4));
    ASSERT_NE(joined.cgImage(), nullptr);
    EXPECT_EQ(joined.size().width, 4);
    // The far corner is found from the pixel dimensions, not from size(), so the check does not
    // depend on the image's scale.
    const cg::Image& pixels = *joined.cgImage();
    EXPECT_EQ(pixels.pixelAt(0, 0), cg::Color::blue());
    EXPECT_EQ(pixels.pixelAt(pixels.pixelWidth() - 1, pixels.pixelHeight() - 1), cg::Color::red());
}

}  // namespace

// The program has no in-app store: loading fails there, and succeeds only
// where the platform offers the sheet.
TEST(CVPushUtils, TheStoreSheetOpensOnlyWhereThePlatformOffersOne)
{
    svc::StoreProductSheet::resetShared();
    auto& sheet = svc::StoreProductSheet::shared();
    ui::ViewController from;
    std::vector<std::pair<bool, std::optional<ns::Error>>> results;
    // Each answer is appended, so the size checks show that every request is answered once, and
    // before the call returns, as nothing here waits.
    auto record = [&](bool loaded, const std::optional<ns::Error>& error) { results.emplace_back(loaded, error); };

    CVPushUtils::presentStoreProductForApp("416504281", from, record);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].first);
    ASSERT_TRUE(results[0].second);
    EXPECT_EQ(results[0].second->code(), CVPushUtils::kStoreUnavailableError);
    EXPECT_FALSE(sheet.presentedItem());

    sheet.setAvailable(true);
    CVPushUtils::presentStoreProductForApp("416504281", from, record);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[1].first);
    EXPECT_FALSE(results[1].second);
    EXPECT_EQ(sheet.presentedItem(), "416504281");
    svc::StoreProductSheet::resetShared();
}
