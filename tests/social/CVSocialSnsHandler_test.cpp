/*
 * Checks the handler's shared application information and its two static helpers for preparing
 * shared content. The information must survive replacement of the shared handler, while the
 * helpers fit images into a box and text into a byte limit.
 */
#include "social/CVSocialSnsHandler.h"

#include "platform/graphics/Image.h"
#include "tests/AFLib/libs/http/TestImages.h"
#include "tests/social/SharingTestSupport.h"

#include <gtest/gtest.h>

namespace {

using sharingtest::SharingTest;

class CVSocialSnsHandlerTest : public SharingTest {
protected:
    void TearDown() override
    {
        // The shared handler outlives a test, so it is dropped here before the common teardown
        // runs.
        CVSocialSnsHandler::resetSharedInstance();
        SharingTest::TearDown();
    }
};

TEST_F(CVSocialSnsHandlerTest, ApplicationInformationIsEmptyUntilSetAndOutlivesTheHandler)
{
    EXPECT_EQ(CVSocialSnsHandler::shareInstance()->appInfo(), CVJsonValue::object());

    const CVJsonValue info = { { "blipper", { { "key", "k-1" }, { "secret", "s-1" } } } };
    CVSocialSnsHandler::shareInstance()->setAppInfo(info);
    CVSocialSnsHandler::shareInstance()->setAppInfo(nullptr);  // ignored
    CVSocialSnsHandler::resetSharedInstance();
    EXPECT_EQ(CVSocialSnsHandler::shareInstance()->appInfo(), info);
}

TEST(CVSocialSnsHandlerHelpers, ImagesShrinkToFitAndTextIsCutAtWholeCharacters)
{
    struct Case {
        int width, height;
        int expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        { 100, 50, 100, 50 },  // already inside: as it is
        { 400, 200, 200, 100 },  // by the tighter side, keeping the shape
        { 100, 800, 25, 200 },
    };
    for (const Case& c : cases) {
        const cg::Image image = *cg::Image::decode(httptest::grayPNG(c.width, c.height));
        // The smaller of the two ratios wins: 100x800 in a 200x200 box scales by 200/800, giving
        // 25x200. An image inside the box is never enlarged.
        const cg::Image scaled = CVSocialSnsHandler::scaleImage(image, 200, 200);
        EXPECT_EQ(scaled.pixelWidth(), c.expectedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(scaled.pixelHeight(), c.expectedHeight) << c.width << "x" << c.height;
    }

    std::string thirty;
    for (int i = 0; i < 30; ++i)
        thirty += "中";
    // The limit counts bytes, not characters: 70 leaves room for 23 characters of three bytes, and
    // the odd byte is given up rather than splitting the next one.
    const std::optional<std::string> cut = CVSocialSnsHandler::subString(thirty, 70);
    ASSERT_TRUE(cut);
    EXPECT_EQ(*cut, thirty.substr(0, 69));  // 23 characters of three bytes
    // A limit of 0 means no limit, whereas empty text yields no value at all.
    EXPECT_EQ(CVSocialSnsHandler::subString(thirty, 0), thirty);
    EXPECT_EQ(CVSocialSnsHandler::subString("", 70), std::nullopt);
}

}  // namespace
