// Web pages laid out with their style and drawn: a fixture page against its
// golden image, taps on links and submit buttons, images that arrive late
// or never, and hostile markup.
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/RasterContext.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/uikit/DisplayChanges.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/Window.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebPageTestAccess.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewTestAccess.h"
#include "tests/support/PngPath.h"
#include "tests/support/PressedAsPainted.h"

#include "tests/support/EnvironmentVariable.h"
#include "tests/support/MainLoopTest.h"
#include "tests/support/Repeated.h"
#include "tests/support/WebPagesFreed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <thread>
#include <vector>

using namespace ui;

namespace {

using testsupport::repeated;

using Log = std::vector<std::string>;

class Recorder : public WebViewDelegate {
public:
    Log log;
    bool shouldStartLoad(WebView&, const std::string& url, WebViewNavigationType type) override
    {
        const char* kind = type == WebViewNavigationType::LinkClicked ? "link"
            : type == WebViewNavigationType::FormSubmitted            ? "form"
                                                                      : "other";
        log.push_back(std::string(kind) + " " + url);
        return type == WebViewNavigationType::Other;
    }
};

// A solid PNG of the size, as an image server would send it.
std::string pngOf(int width, int height, Color color)
{
    auto context = cg::RasterContext::make({ double(width), double(height) });
    context->setFillColor(color);
    context->fillRect({ 0, 0, double(width), double(height) });
    auto png = context->pngData();
    return std::string(png->begin(), png->end());
}

// Pages and images by URL; anything else fails as a refused connection.
class PageServer {
public:
    std::map<std::string, WebView::Page> pages;

    void install()
    {
        WebView::setFetcher([this](const std::string& url, WebView::FetchCompletion done) -> WebView::CancelFetch {
            requested.push_back(url);
            auto found = pages.find(url);
            ns::RunLoop::main().post(
                [found = found == pages.end() ? std::nullopt : std::optional(found->second), done] {
                    if (found)
                        done(found, ns::Error());
                    else
                        done(std::nullopt, ns::Error(ns::Error::kURLDomain, -1004));
                });
            return nullptr;
        });
    }
    Log requested;
};

const char* const kFixture = R"HTML(<html><head><title>行情周报</title><style>
  body { margin: 10px; font-size: 15px; }
  h1 { color: #c0392b; font-size: 22px; margin: 0 0 6px 0; }
  .box { background-color: #fff4e0; border: 2px solid #e67e22; border-radius: 6px; padding: 8px; margin: 8px 0; }
  table { border-collapse: collapse; width: 100%; }
  td, th { border: 1px solid #999999; padding: 3px 6px; }
  th { background-color: #eeeeee; }
</style></head><body>
<h1>黄金周评：避险需求升温</h1>
<p>本周<b>国际黄金</b>震荡上行，收于 <span style="color:#d32f2f">1275.40</span> 美元，涨幅 1.25%。</p>
<ul><li>美元指数回落</li><li>原油价格走强</li></ul>
<ol><li>关注非农数据</li><li>关注议息会议</li></ol>
<table><tr><th>品种</th><th>收盘</th><th>涨跌</th></tr>
<tr><td>黄金</td><td>1275.40</td><td>+1.25%</td></tr>
<tr><td>白银</td><td>16.82</td><td>-0.40%</td></tr></table>
<div class="box">风险提示：市场有风险，投资需谨慎。</div>
<p><img src="chart.png" width="120" height="40"> <a href="/news/2">下一篇</a></p>
</body></html>)HTML";

// Pixels of two renderings that differ by more than a small amount.
double differingShare(const cg::Image& a, const cg::Image& b)
{
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
        return 1;
    long differing = 0;
    for (int y = 0; y < a.pixelHeight(); ++y) {
        for (int x = 0; x < a.pixelWidth(); ++x) {
            Color p = a.pixelAt(x, y), q = b.pixelAt(x, y);
            double d = std::max({ std::abs(p.r() - q.r()), std::abs(p.g() - q.g()), std::abs(p.b() - q.b()) });
            differing += d > 0.25;
        }
    }
    return double(differing) / (double(a.pixelWidth()) * a.pixelHeight());
}

class WebPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.install();
        window->addSubview(web);
        web->setDelegate(recorder);
    }
    void TearDown() override
    {
        WebView::setFetcher(nullptr);
        testsupport::letGoOfWebPages(web, window);
    }

    void load(const std::string& url)
    {
        web->loadRequest(url);
        runLoop();
    }
    void runLoop()
    {
        // Pages are made on another thread: until nothing is left to do.
        testsupport::waitUntilIdle();
    }
    // What a view of the window's size shows once it loaded `html` (a page
    // that came with what was typed).
    auto renderedLoading(const std::string& html)
    {
        auto otherWindow = std::make_shared<Window>(Rect { 0, 0, 320, 480 });
        auto other = std::make_shared<WebView>(Rect { 0, 0, 320, 480 });
        otherWindow->addSubview(other);
        server.pages["http://127.0.0.1/typed"] = { html, "text/html", "" };
        other->loadRequest("http://127.0.0.1/typed");
        runLoop();
        return ui::testing::render(*otherWindow, 2);
    }

    PageServer server;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect { 0, 0, 320, 480 });
    std::shared_ptr<WebView> web = std::make_shared<WebView>(Rect { 0, 0, 320, 480 });
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

}  // namespace

TEST_F(WebPageTest, TheFixturePageLooksLikeItsGoldenImage)
{
    server.pages["http://127.0.0.1/news/1"] = { kFixture, "text/html", "utf-8" };
    server.pages["http://127.0.0.1/news/chart.png"] = { pngOf(60, 20, Color::fromRGB(0x2E86C1)), "image/png", "" };
    load("http://127.0.0.1/news/1");
    EXPECT_EQ(server.requested, (Log { "http://127.0.0.1/news/1", "http://127.0.0.1/news/chart.png" }));
    EXPECT_EQ(web->pageTitle(), "行情周报");
    EXPECT_NE(web->pageText().find("风险提示：市场有风险"), std::string::npos) << web->pageText();

    auto rendered = ui::testing::render(*window, 2);
    ASSERT_TRUE(rendered);
    ASSERT_TRUE(rendered->writePNG(testsupport::pngPath("WebPage_fixture.png")));
    std::filesystem::path source;
    ASSERT_TRUE(testsupport::fromEnvironment("BRENMOOR_SOURCE_DIR", source));
    auto golden = source / "tests/platform/web/golden/WebPage_fixture.png";
    if (std::getenv("BRENMOOR_UPDATE_GOLDEN")) {
        ASSERT_TRUE(rendered->writePNG(golden.string()));
    }
    auto expected = cg::Image::load(golden.string(), 2);
    ASSERT_TRUE(expected) << golden;
    // Fonts hint a little differently from machine to machine.
    EXPECT_LT(differingShare(rendered->image(), *expected), 0.01);
}

TEST_F(WebPageTest, ImagesArriveLaterAndOneThatFailsKeepsItsBox)
{
    server.pages["http://127.0.0.1/p"] = { "<p>上</p><img src=\"/ok.png\"><p>中</p>"
                                           "<img src=\"/gone.png\" width=\"100\" height=\"50\"><p id=x>下</p>",
        "text/html", "" };
    server.pages["http://127.0.0.1/ok.png"] = { pngOf(80, 60, Color::red()), "image/png", "" };
    load("http://127.0.0.1/p");
    // The arrived image took its room; the failed one kept the room it was given.
    EXPECT_GE(web->contentSize().height, 60 + 50 + 3 * 16);
    auto rendered = ui::testing::render(*window, 1);
    ASSERT_TRUE(rendered);
    bool red = false, placeholder = false;
    for (double y = 0; y < 300; y += 2) {
        red |= rendered->colorAt({ 40, y }) == Color::red();
        placeholder |= rendered->colorAt({ 60, y }) == Color::fromRGB(0xEEEEEE);
    }
    EXPECT_TRUE(red);
    EXPECT_TRUE(placeholder);
}

TEST_F(WebPageTest, TapsOnLinksAndSubmitButtonsAskTheDelegate)
{
    server.pages["http://127.0.0.1/a/page"] = {
        "<body style='margin:0'><p style='margin:0;height:40px'><a href='next?id=2'>下一篇</a></p>"
        "<p style='margin:0;height:40px'><a href='javascript:void(0)'>脚本</a></p>"
        "<form action='/search?old=1' method='post'>"
        "<input type='hidden' name='k' value='黄金 & 白银'>"
        "<input type='text' name='q' value='1+1'>"
        "<input type='checkbox' name='c1' checked><input type='checkbox' name='c2'>"
        "<select name='s'><option value='a'>甲</option><option value='b' selected>乙</option></select>"
        "<textarea name='t'>多行</textarea>"
        "<input type='submit' name='go' value='搜索' style='display:block;height:40px;width:200px'>"
        "</form></body>",
        "text/html", ""
    };
    load("http://127.0.0.1/a/page");
    recorder->log.clear();
    ui::testing::tap(*window, { 20, 10 });
    runLoop();
    ui::testing::tap(*window, { 20, 50 });
    runLoop();
    double buttonY = web->contentSize().height - 20;
    ui::testing::tap(*window, { 30, buttonY });
    runLoop();
    EXPECT_EQ(recorder->log,
        (Log { "link http://127.0.0.1/a/next?id=2",
            "form "
            "http://127.0.0.1/"
            "search?k=%E9%BB%84%E9%87%91%20%26%20%E7%99%BD%E9%93%B6&q=1%2B1&c1=on&s=b&t=%E5%A4%9A%E8%A1%8C&go=%E6%90%"
            "9C%E7%B4%A2" }));
    // The delegate said no: the page stays.
    EXPECT_EQ(web->url(), "http://127.0.0.1/a/page");
}

// A text field takes the focus on a tap and shows a caret after its text;
// typing and Backspace change it, a tap elsewhere ends the editing, and
// the form sends what was typed (by its button, or Return in a field).
TEST_F(WebPageTest, ATappedTextFieldTakesTypingAndItsFormSendsIt)
{
    server.pages["http://127.0.0.1/book"] = {
        "<body style='margin:0'><form action='/book/send'>"
        "<input type='text' name='name' placeholder='请输入姓名' style='display:block;width:200px;height:30px'>"
        "<input type='text' name='phone' value='138' style='display:block;width:200px;height:30px'>"
        "<h3 style='margin:0'>三步开户</h3><ol style='margin:0'><li>客户</li><li>签约</li></ol>"
        "<input type='submit' value='提交' style='display:block;height:40px;width:200px'></form></body>",
        "text/html", ""
    };
    load("http://127.0.0.1/book");
    auto name = web->textFieldFrame("name"), phone = web->textFieldFrame("phone");
    ASSERT_TRUE(name && phone);
    EXPECT_FALSE(web->isFirstResponder());
    ui::testing::tap(*window, name->mid());
    ASSERT_TRUE(web->isFirstResponder()) << "a tap on the field focuses it";
    ASSERT_TRUE(ui::testing::type(web, "张三x"));
    web->deleteBackward();
    EXPECT_EQ(web->textFieldText("name"), "张三");
    // The caret stands after the typed text, inside the field.
    auto caret = web->page()->caretRect(*web->editedField());
    ASSERT_TRUE(caret);
    EXPECT_GT(caret->minX(), name->minX() + 20);
    EXPECT_LT(caret->minX(), name->maxX());
    auto rendered = ui::testing::render(*window, 1);
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->colorAt({ caret->midX(), caret->midY() }), Color::fromRGB(0x1A5FB4));

    ui::testing::tap(*window, phone->mid());
    ui::testing::type(web, "9");
    EXPECT_EQ(web->textFieldText("phone"), "1389") << "typed after the page's value";
    ui::testing::tap(*window, { 100, phone->maxY() + 10 });
    EXPECT_FALSE(web->isFirstResponder()) << "a tap outside the fields ends the editing";
    ui::testing::type(web, "0");
    EXPECT_EQ(web->textFieldText("phone"), "1389");

    // The page is parsed again with what was typed: the rest of it is drawn
    // as before (its fonts made anew once drew words in others' sizes).
    auto before = ui::testing::render(*window, 1);
    ui::testing::tap(*window, name->mid());
    for (int i = 0; i < 4; ++i) {
        ui::testing::type(web, "李");
        ui::testing::render(*window, 1);
        web->deleteBackward();
        ui::testing::render(*window, 1);
    }
    ui::testing::tap(*window, { 100, phone->maxY() + 10 });
    auto after = ui::testing::render(*window, 1);
    ASSERT_TRUE(before && after);
    EXPECT_EQ(differingShare(before->image(), after->image()), 0);

    recorder->log.clear();
    ui::testing::tap(*window, { 30, web->contentSize().height - 20 });
    runLoop();
    ui::testing::tap(*window, name->mid());
    ui::testing::type(web, "\n");
    runLoop();
    EXPECT_EQ(recorder->log,
        (Log { "form http://127.0.0.1/book/send?name=%E5%BC%A0%E4%B8%89&phone=1389",
            "form http://127.0.0.1/book/send?name=%E5%BC%A0%E4%B8%89&phone=1389" }));
}

// A field is as wide as HTML makes it, not as its text: `size` characters
// of its font ("0" wide, the CSS ch), 20 when the page names no valid size,
// or its CSS width; an empty field so, and a tap right of its text hits it.
// A value longer than its field shows its end, where typing goes.
TEST_F(WebPageTest, AFieldTakesTheWidthHTMLGivesIt)
{
    const std::string html = "<body style='margin:0;font-size:15px'><form action='/send'>"
                             "<p>手机号 <input type='text' name='plain' value=''></p>"
                             "<p><input type='text' name='ten' size='10' value='1'></p>"
                             "<p><input type='text' name='bad' size='0'></p>"
                             "<p><input type='password' name='wide' size='25'></p>"
                             "<p><input type='text' name='css' size='5' style='width:150px'></p>"
                             "<p><input type='text' name='full' style='width:50%'></p>"
                             "<p><input type='text' name='border' style='box-sizing:border-box'></p>"
                             "<p><input type='text' name='long' value='"
        + std::string(40, '8') + "'></p><p><input type='submit' value='提交'></p></form></body>";
    server.pages["http://127.0.0.1/widths"] = { html, "text/html", "" };
    load("http://127.0.0.1/widths");
    const double ch = std::ceil(cg::TextLayout("0", cg::Font::named(cg::Font::kSystemFamily, 15)).size().width);
    // The style's padding (5 a side) and border (1 a side) around the text.
    const double around = 2 * 5 + 2 * 1;
    auto width = [&](const char* name) {
        auto frame = web->textFieldFrame(name);
        return frame ? frame->width() : -1;
    };
    EXPECT_EQ(width("plain"), 20 * ch + around) << "no size: 20 characters";
    EXPECT_EQ(width("ten"), 10 * ch + around);
    EXPECT_EQ(width("bad"), 20 * ch + around) << "a size of 0 is no valid size";
    EXPECT_EQ(width("wide"), 25 * ch + around);
    EXPECT_EQ(width("css"), 150 + around) << "a CSS width wins over the size";
    EXPECT_EQ(width("full"), 160 + around);
    EXPECT_EQ(width("border"), 20 * ch + around) << "20 characters inside, whatever the box sizing";
    EXPECT_EQ(width("long"), 20 * ch + around) << "a long value does not widen its field";
    EXPECT_EQ(web->contentSize().width, 320);

    // The empty field, tapped well right of its (empty) text, takes typing.
    auto plain = web->textFieldFrame("plain");
    ASSERT_TRUE(plain);
    ui::testing::tap(*window, { plain->maxX() - 10, plain->midY() });
    ASSERT_TRUE(web->isFirstResponder());
    ui::testing::type(web, "1");
    EXPECT_EQ(web->textFieldText("plain"), "1");
    EXPECT_EQ(width("plain"), 20 * ch + around) << "typing does not change the width";

    // The page's long value shows its end, where the caret stands.
    auto longField = web->textFieldFrame("long");
    ASSERT_TRUE(longField);
    ui::testing::tap(*window, longField->mid());
    ASSERT_TRUE(web->isFirstResponder());
    auto caret = web->page()->caretRect(*web->editedField());
    ASSERT_TRUE(caret);
    EXPECT_GT(caret->minX(), longField->maxX() - 12);
    EXPECT_LE(caret->maxX(), longField->maxX());
}

// A text longer than its field scrolls inside it: the page keeps its width
// (nor is it scaled to fit), the caret stays inside the field after the
// last character typed, nothing is drawn past the field's box, and a tap
// on the label before the field does not reach the text scrolled under it.
TEST_F(WebPageTest, ALongTextScrollsInsideItsFieldWithTheCaretInView)
{
    server.pages["http://127.0.0.1/book"] = {
        "<body style='margin:0;font-size:15px;background-color:#f4f4f4'><form action='/book/send'>"
        "<p style='margin:10px'>姓名 <input type='text' name='name' placeholder='请输入姓名'></p>"
        "<p><input type='submit' value='提交预约'></p></form></body>",
        "text/html", ""
    };
    web->setScalesPageToFit(true);
    load("http://127.0.0.1/book");
    auto field = web->textFieldFrame("name");
    ASSERT_TRUE(field);
    ui::testing::tap(*window, field->mid());
    ASSERT_TRUE(web->isFirstResponder());
    std::string typed;
    for (int i = 0; i < 130; ++i) {
        std::string c = i % 10 == 9 ? "王" : std::string(1, char('a' + i % 26));
        ASSERT_TRUE(ui::testing::type(web, c));
        typed += c;
    }
    EXPECT_EQ(web->textFieldText("name"), typed);
    EXPECT_EQ(web->contentSize().width, 320);
    EXPECT_EQ(web->page()->width(), 320);
    EXPECT_EQ(ui::WebViewTestAccess::pageScale(*web), 1);
    auto after = web->textFieldFrame("name");
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, *field) << "the field keeps its box";
    auto caret = web->page()->caretRect(*web->editedField());
    ASSERT_TRUE(caret);
    EXPECT_GT(caret->minX(), field->maxX() - 12) << "after the last character, at the field's right";
    EXPECT_LE(caret->maxX(), field->maxX());
    EXPECT_GE(caret->minY(), field->minY());
    EXPECT_LE(caret->maxY(), field->maxY());

    // Drawn: the caret, typed text left of it, and nothing but the page's
    // background right of the field or left of the label (in the
    // paragraph's margin, where text scrolled out of the field would show).
    auto rendered = ui::testing::render(*window, 1);
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->colorAt({ caret->midX(), caret->midY() }), Color::fromRGB(0x1A5FB4));
    bool text = false;
    for (double x = field->minX() + 6; x < caret->minX() - 1; x += 1)
        for (double y = field->minY() + 4; y < field->maxY() - 4; y += 1)
            text |= rendered->colorAt({ x, y }) != Color::white();
    EXPECT_TRUE(text) << "the text before the caret shows";
    for (double x = field->maxX() + 1; x < 320; x += 3)
        EXPECT_EQ(rendered->colorAt({ x, field->midY() }), Color::fromRGB(0xF4F4F4)) << x;
    long drawnLeft = 0;
    for (double x = 0.5; x < 10; x += 1)
        for (double y = field->minY(); y < field->maxY(); y += 1)
            drawnLeft += rendered->colorAt({ x, y }) != Color::fromRGB(0xF4F4F4);
    EXPECT_EQ(drawnLeft, 0);

    ui::testing::tap(*window, { field->minX() - 30, field->midY() });
    EXPECT_FALSE(web->isFirstResponder()) << "the label is not the field";
    // Backspace brings the text back within the field.
    ui::testing::tap(*window, field->mid());
    for (int i = 0; i < 127; ++i)
        web->deleteBackward();
    EXPECT_EQ(web->textFieldText("name"), "abc");
    caret = web->page()->caretRect(*web->editedField());
    ASSERT_TRUE(caret);
    EXPECT_LT(caret->minX(), field->minX() + 6 + 3 * 12);
}

namespace {

// The darkest of the pixels inside `rect` (the lowest of their brightest
// channel): near 0 for black text, 0.6 for the placeholder's grey, 1 for
// white alone.
double darkest(const cg::RasterContext& rendered, const Rect& rect)
{
    double dark = 1;
    for (double x = rect.minX() + 0.25; x < rect.maxX(); x += 0.5)
        for (double y = rect.minY() + 0.25; y < rect.maxY(); y += 0.5) {
            Color c = rendered.colorAt({ x, y });
            dark = std::min(dark, std::max({ c.r(), c.g(), c.b() }));
        }
    return dark;
}

// The page with `value` in place of its "%s".
std::string filledIn(std::string page, const std::string& value)
{
    return page.replace(page.find("%s"), 2, value);
}

}  // namespace

// A key shows in its field on a page already drawn (its drawing kept from
// frame to frame), in the field's colour, and asks the window to repaint
// the field, not the page; emptied, the field shows its placeholder in
// grey again. A password shows its placeholder until something is typed,
// then a dot per character.
TEST_F(WebPageTest, AKeyRepaintsItsFieldOnThePageDrawnBefore)
{
    const std::string form =
        "<body style='margin:0;font-size:15px;background-color:#f4f4f4'><form action='/send'>"
        "<p style='margin:10px'>姓名 <input type='text' name='name' placeholder='请输入姓名'%s></p>"
        "<p style='margin:10px'>密码 <input type='password' name='pw' placeholder='请输入密码'></p>"
        "<p style='height:300px'>开户须知</p></form></body>";
    auto withValue = [&](const std::string& value) { return filledIn(form, value); };
    server.pages["http://127.0.0.1/book"] = { withValue(""), "text/html", "" };
    load("http://127.0.0.1/book");
    auto name = web->textFieldFrame("name"), pw = web->textFieldFrame("pw");
    ASSERT_TRUE(name && pw);
    // Inside the border and the padding.
    const Rect nameText = name->insetBy(6, 4), pwText = pw->insetBy(6, 4);
    auto before = ui::testing::render(*window, 2);
    ASSERT_TRUE(before);
    EXPECT_NEAR(darkest(*before, nameText), 0.6, 0.05) << "the placeholder, grey";
    EXPECT_NEAR(darkest(*before, pwText), 0.6, 0.05) << "the password's placeholder, grey";

    ui::testing::tap(*window, name->mid());
    ASSERT_TRUE(web->isFirstResponder());
    ui::testing::render(*window, 2);
    ui::DisplayChanges::takeDirtyRegion();
    web->insertText("王");
    web->insertText("五");
    ui::DirtyRegion noted = ui::DisplayChanges::takeDirtyRegion();
    ASSERT_FALSE(noted.isEverything());
    Rect area = noted.bounds({});
    EXPECT_TRUE(area.contains(*name)) << "noted " << area.minX() << "," << area.minY() << " " << area.width() << "x"
                                      << area.height();
    EXPECT_FALSE(area.contains(*pw)) << "the page's other parts stand as drawn";
    auto typed = ui::testing::render(*window, 2);
    ASSERT_TRUE(typed);
    EXPECT_LT(darkest(*typed, nameText), 0.35) << "typed text in the field's colour";
    bool changed = false;
    for (double x = nameText.minX(); x < nameText.maxX(); x += 0.5)
        for (double y = nameText.minY(); y < nameText.maxY(); y += 0.5)
            changed |= typed->colorAt({ x, y }) != before->colorAt({ x, y });
    EXPECT_TRUE(changed);

    // Out of editing, the page as if it had come with the text: the field
    // painted again lies exactly where the page's drawing had it.
    ui::testing::tap(*window, { 300, pw->maxY() + 100 });
    ASSERT_FALSE(web->isFirstResponder());
    auto shown = ui::testing::render(*window, 2);
    auto expected = renderedLoading(withValue(" value='王五'"));
    ASSERT_TRUE(shown && expected);
    EXPECT_EQ(differingShare(shown->image(), expected->image()), 0);

    ui::testing::tap(*window, name->mid());
    web->deleteBackward();
    web->deleteBackward();
    auto emptied = ui::testing::render(*window, 2);
    ASSERT_TRUE(emptied);
    EXPECT_NEAR(darkest(*emptied, nameText.insetBy(2, 0)), 0.6, 0.05) << "the placeholder, grey again";

    // Three Chinese characters: three dots, not one per byte.
    ui::testing::tap(*window, pw->mid());
    ASSERT_TRUE(ui::testing::type(web, "密码词"));
    EXPECT_EQ(web->textFieldText("pw"), "密码词");
    Log texts;
    for (const auto& operation : ui::testing::record(*web)->operations(cg::Operation::Kind::DrawText))
        texts.push_back(operation.layout->text());
    EXPECT_EQ(std::ranges::count(texts, "•••"), 1) << ::testing::PrintToString(texts);
    EXPECT_EQ(std::ranges::count(texts, "请输入密码"), 0);
    EXPECT_EQ(std::ranges::count(texts, "请输入姓名"), 1);
}

// A field in a fixed bar, in a block far down a long page, is drawn at the
// page's top, where the engine paints the bar: it is found, tapped and
// typed into there, its caret stands there, and its keys show there as a
// page that came with the text shows them.
TEST_F(WebPageTest, AFieldInAFixedBarIsEditedWhereItIsDrawn)
{
    const std::string page = "<body style='margin:0;font-size:15px;background-color:#f4f4f4'>"
                             "<p style='margin:0;height:13600px'>行情</p><div>"
                             "<div style='position:fixed;top:200px;left:0;width:280px;padding:10px 20px;"
                             "background-color:#dddddd'><input type='text' name='q'%s "
                             "style='display:block;width:200px;height:30px'></div>"
                             "<p style='height:600px'>风险提示</p></div></body>";
    auto withValue = [&](const std::string& value) { return filledIn(page, value); };
    server.pages["http://127.0.0.1/search"] = { withValue(""), "text/html", "" };
    load("http://127.0.0.1/search");
    auto field = web->textFieldFrame("q");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->minX(), 20);
    EXPECT_EQ(field->minY(), 210) << "the bar's field, where it is drawn";
    auto before = ui::testing::render(*window, 2);
    ASSERT_TRUE(before);
    ASSERT_EQ(before->colorAt({ 10, 205 }), Color::fromRGB(0xDDDDDD)) << "the bar is drawn there";

    ui::testing::tap(*window, { 60, 225 });
    ASSERT_TRUE(web->isFirstResponder()) << "a tap where the field is drawn edits it";
    ui::testing::render(*window, 2);
    ASSERT_TRUE(ui::testing::type(web, "黄金"));
    auto caret = web->page()->caretRect(*web->editedField());
    ASSERT_TRUE(caret);
    EXPECT_TRUE(field->contains(*caret)) << "caret at " << caret->minX() << "," << caret->minY();
    auto typed = ui::testing::render(*window, 2);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->colorAt({ caret->midX(), caret->midY() }), Color::fromRGB(0x1A5FB4)) << "the caret is drawn";

    ui::testing::tap(*window, { 300, 400 });
    ASSERT_FALSE(web->isFirstResponder());
    auto shown = ui::testing::render(*window, 2);
    auto expected = renderedLoading(withValue(" value='黄金'"));
    ASSERT_TRUE(shown && expected);
    EXPECT_EQ(differingShare(shown->image(), expected->image()), 0);
}

TEST_F(WebPageTest, ALongPageScrollsAndAWidePageScalesToFit)
{
    std::string article = "<h1>长文</h1>";
    for (int i = 0; i < 200; ++i)
        article += "<p>第" + std::to_string(i) + "段：黄金价格在亚洲时段窄幅震荡，市场等待美联储的利率决定。</p>";
    server.pages["http://127.0.0.1/long"] = { article, "text/html", "" };
    server.pages["http://127.0.0.1/wide"] = { "<div style='width:960px;height:100px;background-color:#00ff00'></div>",
        "text/html", "" };
    load("http://127.0.0.1/long");
    EXPECT_GT(web->contentSize().height, 4000);
    ui::testing::drag(*window, { 160, 400 }, { 160, 100 });
    runLoop();
    EXPECT_GT(web->contentOffset().y, 200);

    load("http://127.0.0.1/wide");
    EXPECT_EQ(web->contentOffset().y, 0);
    EXPECT_GT(web->contentSize().width, 320);
    web->setScalesPageToFit(true);
    EXPECT_DOUBLE_EQ(web->contentSize().width, 320);
    EXPECT_NEAR(ui::WebViewTestAccess::pageScale(*web), 320.0 / 976, 0.01);
}

namespace {

// The visible part of a page at an offset, as the web view paints it over
// its white background (named as the page's backdrop unless the view is
// see-through).
void paintAt(
    const WebPage& page, cg::RasterContext& context, double offset, std::optional<Color> backdrop = Color::white())
{
    context.setFillColor(Color::white());
    context.fillRect({ 0, 0, 320, 480 });
    context.save();
    context.translate(0, -offset);
    page.draw(context, { 0, offset, 320, 480 }, backdrop);
    context.restore();
}

long differingPixels(const cg::RasterContext& a, const cg::RasterContext& b)
{
    cg::RasterContext::Pixels p = a.pixels(), q = b.pixels();
    long differing = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            differing += static_cast<const std::uint32_t*>(p.data)[y * p.stride / 4 + x]
                != static_cast<const std::uint32_t*>(q.data)[y * q.stride / 4 + x];
    return differing;
}

}  // namespace

TEST(WebPage, APageIsAsSharpAsTheSurfaceItIsDrawnOn)
{
    WebPage page(
        "<body style='margin:0'><div style='height:10px;background:#000'></div></body>", "http://127.0.0.1/", nullptr);
    page.layout(320, 480);
    auto context = cg::RasterContext::make({ 320, 480 }, 2);
    paintAt(page, *context, 0);
    // The edge between the last black row and the first white one, in
    // half-point pixels: nothing in between.
    EXPECT_EQ(context->colorAt({ 10, 9.75 }), Color::black());
    EXPECT_EQ(context->colorAt({ 10, 10.25 }), Color::white());
}

TEST(WebPage, ScrollingPaintsWhatAFreshDrawingPaints)
{
    std::string html = "<body style='margin:8px'>";
    for (int i = 0; i < 200; ++i)
        html += "<p style='background:" + std::string(i % 2 ? "#eef" : "#fee") + "'>第" + std::to_string(i)
            + "段 黄金 1275.40 美元</p>";
    html += "</body>";
    WebPage page(html, "http://127.0.0.1/", nullptr);
    page.layout(320, 480);
    ASSERT_GT(page.height(), 480 * 6);
    auto scrolled = cg::RasterContext::make({ 320, 480 }, 2);
    auto expectLikeAFreshDrawing = [&](double offset) {
        SCOPED_TRACE(offset);
        WebPage fresh(html, "http://127.0.0.1/", nullptr);
        fresh.layout(320, 480);
        auto expected = cg::RasterContext::make({ 320, 480 }, 2);
        paintAt(fresh, *expected, offset);
        EXPECT_EQ(differingPixels(*scrolled, *expected), 0);
    };
    // Down past several tiles in steps, then back up past the first.
    double offset = 0;
    for (; offset < 480 * 4; offset += 37)
        paintAt(page, *scrolled, offset);
    expectLikeAFreshDrawing(offset - 37);
    for (offset -= 37; offset > 480 * 0.5; offset -= 53)
        paintAt(page, *scrolled, offset);
    expectLikeAFreshDrawing(offset + 53);
}

namespace {

// The page painted whole, and in parts a screen tall every 211 points,
// shows the engine's paint of the whole page by its own walk, to the pixel.
void expectPaintedAsTheEngineWalksIt(const std::string& html, int leastHeight)
{
    WebPage whole(html, "http://127.0.0.1/", nullptr);
    whole.layout(320, 480);
    const int height = int(std::ceil(whole.height()));
    ASSERT_GT(height, leastHeight);
    auto walked = cg::RasterContext::make({ 320, double(height) });
    walked->setFillColor(Color::white());
    walked->fillRect({ 0, 0, 320, double(height) });
    WebPageTestAccess::paintEveryElement(whole, *walked, { 0, 0, 320, double(height) });
    const cg::RasterContext::Pixels expected = walked->pixels();
    auto differing = [&](const cg::RasterContext& painted, int offset) {
        const cg::RasterContext::Pixels shown = painted.pixels();
        long differing = 0;
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x)
                differing += static_cast<const std::uint32_t*>(shown.data)[y * shown.stride / 4 + x]
                    != static_cast<const std::uint32_t*>(expected.data)[(y + offset) * expected.stride / 4 + x];
        return differing;
    };
    auto all = cg::RasterContext::make({ 320, double(height) });
    all->setFillColor(Color::white());
    all->fillRect({ 0, 0, 320, double(height) });
    whole.draw(*all, { 0, 0, 320, double(height) }, Color::white());
    EXPECT_EQ(differing(*all, 0), 0) << "whole";
    for (int offset = 0; offset + 480 <= height; offset += 211) {
        SCOPED_TRACE(offset);
        WebPage page(html, "http://127.0.0.1/", nullptr);
        page.layout(320, 480);
        auto part = cg::RasterContext::make({ 320, 480 });
        paintAt(page, *part, offset);
        EXPECT_EQ(differing(*part, offset), 0);
    }
}

}  // namespace

// A paint passes over what lies far from its area (the engine would visit
// every word of the page): what it shows is still what a paint of the whole
// page shows there, with floats hanging out of their paragraph, elements
// placed far from their parent (absolute, or moved by a relative offset)
// or pulled up by a negative margin, an inline element's padding reaching
// over the lines around it, tables, <table>s and tables made by their
// style alone (a long one's rows and cells, cells spanning rows, collapsed
// borders, rows' backgrounds, a box moved far from its cell), a list's
// markers, large italic text, a
// paragraph of many lines, a fixed element far down the tree, which is
// painted at the page's top, and the page's many blocks found by position.
TEST(WebPage, APaintOfPartOfAPageShowsWhatAPaintOfTheWholePageShowsThere)
{
    std::string html = "<style>.t{display:table;border-collapse:collapse;border:3px solid #363}"
                       ".r{display:table-row}.r:nth-child(odd){background:#dfd}"
                       ".c{display:table-cell;border:2px solid #c63}</style>"
                       "<body style='margin:8px;font-size:15px'>";
    // More blocks than are looked at one by one.
    for (int i = 0; i < 140; ++i) {
        html += "<p>第" + std::to_string(i) + "段 黄金 1275.40 美元 gold and the dollar</p>";
        if (i == 5)
            html += "<p>短<span style='float:right;width:80px;height:700px;background:#c33'></span></p>";
        if (i == 15)
            html += "<div style='position:relative;height:20px'><div style='position:absolute;top:900px;"
                    "left:40px;width:100px;height:60px;background:#3c3'>远处</div></div>";
        if (i == 35)
            html += "<p style='margin-top:-250px;background:#33c;color:#fff'>上移 250</p>";
        if (i == 45)
            html += "<p>行内 <span style='padding:90px 0;background:#fc0'>衬距 over lines of text, the padding of "
                    "each line reaching far above and below it, 上下 衬距 黄金 白银 原油</span> 文字</p>";
        if (i == 55)
            html += "<table border='1'><tr><td>金</td><td>1275.40</td></tr><tr><td>银</td><td>15.20</td></tr>"
                    "</table><ol start='7'><li>一</li><li>二</li></ol>";
        if (i == 65)
            html += "<p style='font-size:60px;font-style:italic;margin:0'>Wf 斜</p>";
        if (i == 75)
            html += "<p>远<span style='position:fixed;top:30px;left:200px;width:60px;height:40px;"
                    "background:#c3c'>定</span></p>";
        if (i == 20) {
            html += "<table style='background:#eef' cellspacing='2'>";
            for (int row = 0; row < 60; ++row)
                html += "<tr><td style='border:1px solid #888'>行" + std::to_string(row)
                    + " 黄金</td><td>1275.40 <b>涨</b></td>"
                    + (row == 10 ? "<td rowspan=40 style='vertical-align:bottom;background:#fcc'>跨行</td>" : "")
                    + "</tr>";
            html += "<tr><td>移<span style='position:relative;top:500px;background:#fc0'>格外</span></td></tr></table>";
        }
        if (i == 30) {
            html += "<table style='border-collapse:collapse;border:3px solid #363'>";
            for (int row = 0; row < 50; ++row)
                html += std::string(row % 2 ? "<tr style='background:#dfd'>" : "<tr>") + "<td style='border:2px solid #c63'>"
                    + std::to_string(row) + "</td>"
                    + (row % 20 == 3 ? "<td rowspan=15 style='border:4px solid #36c'>跨</td>" : "") + "</tr>";
            html += "</table>";
        }
        if (i == 60) {
            html += "<div style='display:table;background:#eef;border-spacing:2px'>";
            for (int row = 0; row < 60; ++row)
                html += "<div style='display:table-row'><div style='display:table-cell;border:1px solid #888'>行"
                    + std::to_string(row) + " 黄金</div><div style='display:table-cell'>1275.40 <b>涨</b></div>"
                    + (row == 10 ? "<div style='display:table-cell;vertical-align:bottom;background:#fcc' "
                                   "rowspan=40>跨行</div>"
                                 : "")
                    + "</div>";
            html += "<div style='display:table-row'><div style='display:table-cell'>移<span "
                    "style='position:relative;top:500px;background:#fc0'>格外</span></div></div></div>";
        }
        if (i == 70) {
            html += "<div class='t'>";
            for (int row = 0; row < 50; ++row)
                html += "<div class='r'><div class='c'>" + std::to_string(row) + "</div>"
                    + (row % 20 == 3 ? "<div class='c' style='border:4px solid #36c' rowspan=15>跨</div>" : "")
                    + "</div>";
            html += "</div>";
        }
        if (i == 25)
            html += "<p>近<span style='position:relative;top:700px;left:30px;background:#0cc'>远移</span> 文字</p>";
        if (i == 40)
            html += "<p>段<span style='display:block;margin:-60px 0 0 -8px;background:#cc3'>负边距</span>后</p>";
        if (i == 50) {
            html += "<p style='background:#efe'>";
            for (int word = 0; word < 400; ++word)
                html += "word" + std::to_string(word) + " 字 ";
            html += "</p>";
        }
    }
    html += "</body>";
    expectPaintedAsTheEngineWalksIt(html, 480 * 5);
}

// A table's captions are painted with its rows, as the engine paints them,
// whether a <table>'s or a table's made by its style, with a link in them,
// beside cells spanning rows and columns (from a table's first row down
// into the tiles below it), far from the rows shown or near them; a row
// taller than the rows a frame paints at once reaches across them; and a
// tall float first among many blocks hangs into every tile beside the
// blocks after it.
TEST(WebPage, CaptionsTallRowsAndAFirstFloatArePaintedAsTheEngineWalksThePage)
{
    std::string html = "<style>.t{display:table;border-spacing:3px;background:#eef}.r{display:table-row}"
                       ".c{display:table-cell;border:1px solid #888}"
                       ".k{display:table-caption;background:#fd9;padding:4px}</style>"
                       "<body style='margin:8px;font-size:15px'>"
                       "<table border='1' style='background:#efe'><caption style='background:#9cf;padding:6px'>"
                       "报价 <a href='/quotes'>gold quotes</a> 表</caption>";
    for (int row = 0; row < 80; ++row)
        html += "<tr><td>行" + std::to_string(row) + "</td>"
            + (row % 9 == 2 ? "<td colspan=2 style='background:#fcc'>跨两列 1275.40</td>"
                            : "<td>1275.40</td><td>涨</td>")
            + (row % 25 == 0 ? "<td rowspan=12 style='background:#ccf'>跨行</td>" : "") + "</tr>";
    html += "</table><div class='t'><div class='k'>自定 <a href='/made'>a caption made by its style</a></div>";
    for (int row = 0; row < 40; ++row)
        html += "<div class='r'><div class='c'>" + std::to_string(row) + " 白银</div><div class='c'>15.20</div></div>";
    html += "</div><table cellspacing='0'><caption>高行</caption>";
    for (int row = 0; row < 8; ++row)
        html += "<tr><td style='height:300px;vertical-align:top;background:" + std::string(row % 2 ? "#c6c" : "#6cc")
            + "'>高" + std::to_string(row) + "</td><td style='vertical-align:bottom'>底</td></tr>";
    html += "</table><div><div style='float:right;width:60px;height:2500px;background:#c33'></div>";
    for (int i = 0; i < 140; ++i)
        html += "<p style='margin:0'>段" + std::to_string(i) + " 原油</p>";
    html += "</div></body>";
    expectPaintedAsTheEngineWalksIt(html, 480 * 12);
}

namespace {

// A clock that notes what the page it times holds at each reading.
struct LayoutClockReading {
    const WebPressIndex* index;
    const WebPaintCulling* culling;
};
const WebPage* g_timedPage = nullptr;
std::thread::id g_timingThread;
std::vector<LayoutClockReading> g_layoutClockReadings;

double readingTheTimedPage()
{
    // A page another test left making lays out on its own thread.
    if (std::this_thread::get_id() != g_timingThread)
        return 0;
    g_layoutClockReadings.push_back({ g_timedPage->pressIndex().get(), WebPageTestAccess::paintCulling(*g_timedPage) });
    return double(g_layoutClockReadings.size());
}

}  // namespace

// A layout's time, by which the web view lays the page out on its main run
// loop or away from it, runs until the press index and the paint culling
// it makes for the page are made: on a long page they cost about as much
// as the engine's layout.
TEST(WebPage, ALayoutIsTimedUntilItsPressIndexAndPaintCullingAreMade)
{
    WebPage page("<p>黄金 <a href='/gold'>1275.40</a> 美元</p>", "http://127.0.0.1/", nullptr);
    page.layout(320, 480);
    // Kept, as the view keeps the index it looks presses up in: the new
    // one cannot take its place in memory.
    const std::shared_ptr<const WebPressIndex> kept = page.pressIndex();
    const WebPressIndex* before = kept.get();
    g_timedPage = &page;
    g_timingThread = std::this_thread::get_id();
    g_layoutClockReadings.clear();
    WebPageTestAccess::setLayoutClock(&readingTheTimedPage);
    page.layout(300, 480);
    WebPageTestAccess::setLayoutClock(nullptr);
    ASSERT_EQ(g_layoutClockReadings.size(), 2u);
    EXPECT_EQ(g_layoutClockReadings[0].index, before);
    EXPECT_NE(g_layoutClockReadings[0].culling, nullptr);
    EXPECT_EQ(g_layoutClockReadings[1].index, page.pressIndex().get());
    EXPECT_NE(g_layoutClockReadings[1].index, before);
    EXPECT_EQ(g_layoutClockReadings[1].culling, WebPageTestAccess::paintCulling(page));
    EXPECT_NE(g_layoutClockReadings[1].culling, nullptr);
    EXPECT_EQ(page.lastLayoutSeconds(), 1.0);
}

// A tile of a table of thousands of rows made so by its style alone, by a
// style sheet or its own, paints the rows near it and no others, as a
// <table>'s: each cell the engine paints clips to its box (its overflow
// hidden) in each of the paint's passes, where a paint of the whole page
// clips in every row.
TEST(WebPage, ATileOfATableMadeByItsStyleVisitsOnlyTheRowsNearIt)
{
    auto rows = [](const std::string& row, const std::string& cell) {
        std::string html;
        for (int n = 0; n < 5000; ++n)
            html += row + cell + std::to_string(n) + "</div></div>";
        return html;
    };
    const struct {
        const char* name;
        std::string html;
    } cases[] = {
        { "by a style sheet",
            "<style>.t{display:table}.r{display:table-row}.c{display:table-cell;overflow:hidden}</style>"
            "<div class='t'>"
                + rows("<div class='r'>", "<div class='c'>") + "</div>" },
        { "by its own style, its rows in a group",
            "<div style='display:table'><div style='display:table-row-group'>"
                + rows("<div style='display:table-row'>", "<div style='display:table-cell;overflow:hidden'>")
                + "</div></div>" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebPage page(c.html, "http://127.0.0.1/", nullptr);
        page.layout(320, 480);
        ASSERT_GT(page.height(), 5000 * 10);
        auto clips = [&](const Rect& area) {
            cg::RecordingContext context;
            page.draw(context, area);
            return context.operations(cg::Operation::Kind::Clip).size();
        };
        EXPECT_GE(clips({ 0, 0, 320, page.height() }), std::size_t(5000));
        const std::size_t tile = clips({ 0, page.height() / 2, 320, 480 });
        EXPECT_GT(tile, std::size_t(1));
        EXPECT_LT(tile, std::size_t(500));
    }
}

// Keys repaint their field alone over the page drawn before, within what
// a frame repaints for them (the field and the caret's places, on whole
// pixels): the surface then holds, pixel for pixel, what the page made
// afresh with the typed text draws, whether the field's box is opaque or
// see-through and round, its text centred, scrolled and clipped, a
// password or emptied to its placeholder, or the page's text painted over
// the field.
TEST(WebPage, AKeyRepaintsWhatAFreshDrawingOfTheTypedTextPaints)
{
    const std::string html =
        "<body style='margin:0;font-size:15px;background-color:#f4f4f4'>"
        "<div style='margin:10px;padding:8px 12px;background-color:#ffffff;border:1px solid #e0e0e0;"
        "border-radius:6px'><p>姓名 <input type='text' name='name' placeholder='请输入姓名'></p>"
        "<p>密码 <input type='password' name='pw' placeholder='请输入密码'></p>"
        "<p>代码 <input type='text' name='code' size='4'></p>"
        "<p>城市 <input type='text' name='city' style='text-align:center'></p></div>"
        "<div style='margin:10px;padding:8px;background-color:#fde7e7;border-radius:10px'>"
        "<p>备注 <input type='text' name='note' style='background-color:transparent;border-radius:8px;"
        "color:#c62828'></p>"
        "<p style='position:relative'>地址 <input type='text' name='address'>"
        "<span style='position:absolute;left:44px;top:0;color:#2e7d32'>必填项</span></p></div></body>";
    const struct {
        const char* field;
        std::vector<std::string> texts;  // one a key
    } cases[] = {
        { "name", { "王", "王五", "王", "" } },
        { "pw", { "a", "a密", "a密码" } },
        { "code", { "1234", "12345", "12345王六" } },
        { "city", { "京", "北京", "北京市朝阳区建国门外大街甲一号" } },
        { "note", { "靠窗", "靠窗座" } },
        { "address", { "王", "王府井大街" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        WebPage page(html, "http://127.0.0.1/", nullptr);
        page.layout(320, 480);
        auto field = page.textFieldNamed(c.field);
        ASSERT_TRUE(field);
        auto surface = cg::RasterContext::make({ 320, 480 }, 2);
        paintAt(page, *surface, 0);
        for (const std::string& text : c.texts) {
            SCOPED_TRACE(text);
            auto caretBefore = page.caretRect(*field);
            page.setFieldText(*field, text);
            auto frame = page.fieldFrame(*field);
            auto caretAfter = page.caretRect(*field);
            ASSERT_TRUE(frame && caretBefore && caretAfter);
            Rect changed = frame->united(*caretBefore).united(*caretAfter);
            Rect pixels =
                Rect(changed.minX() * 2, changed.minY() * 2, changed.width() * 2, changed.height() * 2).integral();
            surface->save();
            surface->clipToRect({ pixels.minX() / 2, pixels.minY() / 2, pixels.width() / 2, pixels.height() / 2 });
            paintAt(page, *surface, 0);
            surface->restore();

            WebPage fresh(html, "http://127.0.0.1/", nullptr, nullptr, page.given());
            fresh.layout(320, 480);
            EXPECT_EQ(fresh.fieldText(*field), text);
            auto expected = cg::RasterContext::make({ 320, 480 }, 2);
            paintAt(fresh, *expected, 0);
            EXPECT_EQ(differingPixels(*surface, *expected), 0);
        }
    }
}

TEST(WebPage, AWordWiderThanItsBoxBreaksAtTheLineEndAndStillReadsWhole)
{
    const std::string link = "http://127.0.0.1/mail/confirm?token=" + std::string(90, 'a') + "&from=mail";
    const std::string html = "<body style='margin:8px;font-size:15px'><p>请点击 <a href='" + link + "'>" + link
        + "</a> 确认。</p><p style='margin:0'>word</p></body>";
    WebPage page(html, "http://127.0.0.1/", nullptr);
    page.layout(320, 480);
    // Nothing sticks out to the right: the link takes several lines.
    EXPECT_EQ(page.width(), 320);
    EXPECT_GT(page.height(), 15 * 4);
    EXPECT_NE(page.text().find(link), std::string::npos);
    // Taps on the link's lines, down to its last one, still follow it.
    double lowest = 0;
    for (double y = 0; y < page.height(); y += 2)
        if (std::optional<WebPage::Navigation> tap = page.navigationAt({ 20, y }); tap && tap->url == link)
            lowest = y;
    EXPECT_GT(lowest, 8 + 15 * 3);
    page.layout(600, 480);
    EXPECT_EQ(page.width(), 600);
}

// The hostile pages in five parts, which CTest runs apart
// (tests/platform/uikit/CMakeLists.txt): every fifth one each.
namespace {
constexpr int kHostileMarkupParts = 5;
class HostileMarkup : public ::testing::TestWithParam<int> {};
}  // namespace

TEST_P(HostileMarkup, LaysOutWithoutACrashOrAHang)
{
    auto repeat = [](std::string_view piece, std::size_t bytes) {
        std::string out;
        while (out.size() < bytes)
            out += piece;
        return out;
    };
    const std::size_t kMB = 1024 * 1024;
    const std::string cases[] = {
        repeat("<div>", kMB),
        repeat("<b><i><u>", kMB),
        repeat("<table><tr><td>", kMB),
        repeat("<ul><li>", kMB),
        "<table>" + repeat("<tr><td colspan=999999999 rowspan=99999999>x", kMB) + "</table>",
        "<p title=\"" + repeat("a", kMB) + "\">x</p>",
        "<p>" + repeat("a", kMB) + "</p>",
        "<p>" + repeat("中文测试", kMB) + "</p>",
        repeat("<<<</>=\"'", kMB),
        "<p style='font-size:99999999px'>x</p><div "
        "style='width:2000000000px;height:2000000000px;background:red'>y</div>",
    };
    auto context = cg::RasterContext::make({ 320, 480 });
    for (std::size_t n = std::size_t(GetParam()); n < std::size(cases); n += kHostileMarkupParts) {
        const std::string& html = cases[n];
        SCOPED_TRACE(html.substr(0, 40));
        try {
            WebPage page(html, "http://127.0.0.1/", nullptr);
            page.layout(320, 480);
            page.draw(*context, { 0, 0, 320, 480 });
            (void)page.navigationAt({ 5, 5 });
            EXPECT_GE(page.width(), 320);
        } catch (const WebPageStopped& stopped) {
            // Given up at what its making may hold, as the web view would.
            EXPECT_EQ(stopped.bound, WebPageStopped::Bound::Memory) << WebPageStopped::nameOf(stopped.bound);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WebPage, HostileMarkup, ::testing::Range(0, kHostileMarkupParts));

TEST(WebPage, BoundedMarkupKeepsNestingWithinTheBound)
{
    std::string deep;
    for (int i = 0; i < 1000; ++i)
        deep += "<div>";
    deep += "文字";
    for (int i = 0; i < 1000; ++i)
        deep += "</div>";
    std::string bounded = WebPage::boundedMarkup(deep);
    std::size_t opened = 0;
    for (std::size_t at = bounded.find("<div>"); at != std::string::npos; at = bounded.find("<div>", at + 1))
        ++opened;
    EXPECT_EQ(opened, std::size_t(WebPage::kMaxDepth));
    EXPECT_NE(bounded.find("文字"), std::string::npos);
    // Siblings that end themselves do not count as nesting.
    std::string list;
    for (int i = 0; i < 1000; ++i)
        list += "<p>段落<li>项";
    EXPECT_EQ(WebPage::boundedMarkup(list), list);
}

TEST(WebPage, ALargerPageKeepsMoreElementsButNoMoreComments)
{
    // Up to 320 KB a page keeps 20,000 elements (the end tags the parser
    // makes elements of among them), past it one for every 16 bytes, of
    // at most the 4 MB the parser gets; 20,000 comments whatever its size.
    struct Case {
        std::string_view piece;
        std::size_t bytes;
        std::size_t kept;
    };
    const Case cases[] = {
        { "<p>x", 130 * 1024, 20000 },
        { "<p>x", 320000, 20000 },
        { "<p>x", 1024 * 1024, 65536 },
        { "</br>", 1024 * 1024, 65535 },  // 1,048,575 bytes
        { "<p>x", 4 * 1024 * 1024, 262144 },
        { "<p>x", 6 * 1024 * 1024, 262144 },
        { "<!---->", 64 * 1024, 9362 },
        { "<!---->", 4 * 1024 * 1024, 20000 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.piece) + " x " + std::to_string(c.bytes / c.piece.size()));
        const std::string html = repeated(c.piece, int(c.bytes / c.piece.size()));
        const std::string bounded = WebPage::boundedMarkup(html);
        std::size_t kept = 0;
        for (std::size_t at = bounded.find(c.piece); at != std::string::npos; at = bounded.find(c.piece, at + 1))
            ++kept;
        EXPECT_EQ(kept, c.kept);
    }
}

TEST(WebPage, APageOfMoreWordsAndSpacesThanItsBudgetHoldsIsGivenUpAndAnArticleKeepsAllOfIt)
{
    // 1 MB of one-letter words, each word and space an element of the
    // engine's: a million of them would pass the page's making budget, so
    // each word takes its space into its element and the page shows whole.
    const std::string words = "<p>" + repeated("a ", 500000) + "</p><p>末尾</p>";
    WebPage shown(words, "http://127.0.0.1/", nullptr);
    shown.layout(320, 480);
    const std::string text = shown.text();
    EXPECT_EQ(std::count(text.begin(), text.end(), 'a'), 500000);
    EXPECT_NE(text.find("a a 末尾"), std::string::npos);
    // Words a line break apart keep their breaks: past its making budget
    // (counted as the elements are made) the page is given up, not shown
    // cut short.
    EXPECT_THROW(
        WebPage("<p>" + repeated("a\n", 500000) + "</p><p>末尾</p>", "http://127.0.0.1/", nullptr), WebPageStopped);
    // An article of 1 MB keeps its last paragraph.
    std::string article = "<html><body>";
    while (article.size() < 1024 * 1024)
        article += "<p>本周国际黄金震荡上行，周五收于 1275.40 美元/盎司。美元指数回落至 96.5 附近，"
                   "Fed watchers expect a cut in the coming months.</p>";
    WebPage whole(article + "<p>末尾</p></body></html>", "http://127.0.0.1/", nullptr);
    EXPECT_NE(whole.text().find("末尾"), std::string::npos);
}

TEST(WebPage, TextGoesTwoPiecesToAnElementOnlyWhereItsPiecesWouldNotFitTheBudget)
{
    // The same page, its words and spaces counted before their elements
    // are made: within its budget each is an element (lines end where the
    // space would not fit); past it, a word and the single space after it
    // are one, and so are two CJK characters. The text is the same, and a
    // word or pair too wide for its line still breaks (a pair at the right
    // edge, in a box as wide as one and a half characters).
    const std::string link = "http://127.0.0.1/" + repeated("p", 120);
    const struct {
        const char* shape;
        std::string html;
    } cases[] = {
        { "English", "<p>" + link + " " + repeated("w ", 50000) + "x  y\tz</p><p>末尾</p>" },
        { "Chinese",
            "<body style=\"margin:0\"><div style=\"margin-left:296px;width:24px\">黄金</div><p>"
                + repeated("本周黄金，", 25000) + "</p><p>末尾</p>" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        WebPage apart(c.html, "http://127.0.0.1/", nullptr);
        WebPage compact(c.html, "http://127.0.0.1/", nullptr, nullptr, {}, 24 * 1024 * 1024);
        apart.layout(320, 480);
        compact.layout(320, 480);
        EXPECT_GT(ui::WebPageTestAccess::treeShape(apart).elements, std::size_t(95000));
        EXPECT_LT(ui::WebPageTestAccess::treeShape(compact).elements, std::size_t(55000));
        EXPECT_EQ(compact.text(), apart.text());
        EXPECT_EQ(compact.width(), 320);
        EXPECT_EQ(apart.width(), 320);
    }
}

TEST(WebPage, BoundedMarkupReadsTagsAsTheParserReadsThem)
{
    // Each case nests its piece a thousand times, for the parser; the
    // bounded markup keeps no more of them than the nesting bound.
    struct Case {
        std::string_view before;
        std::string_view piece;
    };
    const Case cases[] = {
        { "<a\"b>", "<div>" },  // a quote in a tag's name
        { "<p x\"y=z>", "<div>" },  // in an attribute's name
        { "", "<b x=a\"b>" },  // in a value without quotes
        { "<!-->", "<div>" },  // comments the tokenizer ends at once
        { "<!--->", "<div>" },  // and at "-->" in its opening
        { "<!-- x --!>", "<div>" },  // or at "--!>"
        { "<svg><style>", "<div>" },  // no text element in SVG
        { "", "<div/>" },  // the slash means nothing on a <div>
        { "", "<div:x></div>" },  // "</div>" does not end a <div:x>
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + std::string(c.piece));
        std::string bounded = WebPage::boundedMarkup(std::string(c.before) + repeated(c.piece, 1000) + "文字");
        std::string opening(c.piece.substr(0, c.piece.find('>') + 1));
        std::size_t kept = 0;
        for (std::size_t at = bounded.find(opening); at != std::string::npos; at = bounded.find(opening, at + 1))
            ++kept;
        EXPECT_LE(kept, std::size_t(WebPage::kMaxDepth));
        EXPECT_NE(bounded.find("文字"), std::string::npos);
    }
}

TEST(WebPage, AttributesPastTheirBoundsAreLeftOutAndOrdinaryTagsKeepTheirs)
{
    // The parser compares each name with every one before it in its tag:
    // 218 KB of distinct names in one tag took 4 s, 937 KB over a minute.
    auto names = [](int count, int from = 0) {
        std::string out;
        for (int n = from; n < from + count; ++n)
            out += " a" + std::to_string(n);
        return out;
    };
    auto attributesOf = [](std::string_view markup) {
        std::size_t count = 0;
        for (std::size_t at = markup.find(" a"); at != std::string_view::npos; at = markup.find(" a", at + 1))
            ++count;
        return count;
    };
    const std::string longValue(WebPage::kMaxTagAttributeBytes * 2 / 3, 'v');
    struct Case {
        const char* name;
        std::string html;
        std::string bounded;  // empty: attributes counted instead
        std::size_t attributes;
    };
    const Case cases[] = {
        { "one tag of distinct names", "<p" + names(5000) + ">x", "<p" + names(WebPage::kMaxTagAttributes) + ">x", 0 },
        { "repeated names count too", "<p" + repeated(" a", 200) + ">x",
            "<p" + repeated(" a", WebPage::kMaxTagAttributes) + ">x", 0 },
        { "an end tag's", "<p>x</p" + names(5000) + ">y", "<p>x</p>y", 0 },
        { "a void element's, in SVG too", "<svg><g" + names(100) + "/></svg>",
            "<svg><g" + names(WebPage::kMaxTagAttributes) + " /></svg>", 0 },
        { "past the bytes of one tag", "<p a0=\"" + longValue + "\" a1=\"" + longValue + "\" a2=x>y",
            "<p a0=\"" + longValue + "\" a2=x>y", 0 },
        { "a tag that never ends, which the parser drops", "<p>x</p><p" + names(100000), "<p>x</p>", 0 },
        { "past the page's", repeated("<p" + names(WebPage::kMaxTagAttributes) + ">x", 2000), "",
            WebPage::kMaxAttributes },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bounded = WebPage::boundedMarkup(c.html);
        if (c.bounded.empty())
            EXPECT_EQ(attributesOf(bounded), c.attributes);
        else
            EXPECT_EQ(bounded, c.bounded);
    }
    // Ordinary tags keep theirs as they are, and a kept one still works.
    const std::string ordinary = "<a href=\"http://h/a?b=c&amp;d\" class='x y' title=t data-id=1 id=i>甲</a>"
                                 "<input type=text name=q value=\"a b\" placeholder=搜索 disabled>"
                                 "<img src=i.png width=20 height=20 alt=\"\">";
    EXPECT_EQ(WebPage::boundedMarkup(ordinary), ordinary);
    WebPage page("<a href='http://h/a' style='display:block;height:40px'" + names(5000) + ">甲</a>",
        "http://127.0.0.1/", nullptr);
    page.layout(320, 480);
    EXPECT_EQ(page.navigationAt({ 10, 10 }), (WebPage::Navigation { WebPage::Navigation::Kind::Link, "http://h/a" }));
}

TEST(WebPage, FloatsPastWhatTheLayoutAffordsAreLaidOutInTheFlow)
{
    // The engine places each float against every one before it in the same
    // block: 20,000 small ones in one took seconds.
    struct Case {
        const char* name;
        std::string html;
        std::size_t floats;
        bool allKept;
    };
    const std::string sides = "<style>i{float:left}b{float:right}</style>";
    const Case cases[] = {
        { "small floats in one block", sides + "<div>" + repeated("<i>x</i>", 8000), 8000, false },
        { "left and right", sides + "<div>" + repeated("<i>x</i><b>y</b>", 4000), 8000, false },
        // A block that holds its floats (here by its overflow) holds its
        // own, and a few hundred are cheap.
        { "in many blocks",
            sides + repeated("<div style='overflow:hidden'>" + repeated("<i>x</i>", 50) + "</div>", 160), 8000, true },
        { "an ordinary page's", sides + repeated("<p><i>图</i>正文 正文 正文</p>", 300), 300, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebPage page(c.html, "http://127.0.0.1/", nullptr);
        page.layout(320, 480);
        const std::size_t floats = ui::WebPageTestAccess::treeShape(page).floats;
        if (c.allKept) {
            EXPECT_EQ(floats, c.floats);
        } else {
            EXPECT_LT(floats, c.floats / 2);
            EXPECT_GE(floats, 64u);
        }
    }
}

// Floats are priced by where they go. One with room beside the floats
// before it is placed against each of them; one without (its line narrower
// than two of it) goes below them all, its placement walking the edges of
// every one (2,100 one-pixel floats in a box without room took 2.3 s to lay
// out). Floats outside any table are laid out once, and all that fit the
// budget stay floats.
TEST(WebPage, FloatsArePricedByTheRoomTheyHaveBesideEachOther)
{
    const std::string pixels = repeated("<i style='float:left;width:1px;height:1px'></i>", 2100);
    struct Case {
        const char* name;
        std::string html;
        int width;
        std::size_t fewest, most;  // kept as floats
    };
    const Case cases[] = {
        { "with room", "<div>" + pixels, 320, 2100, 2100 },
        { "in a box 0 wide", "<div style='width:0'>" + pixels, 320, 64, 1500 },
        { "a thousand in a box 0 wide",
            "<div style='width:0'>" + repeated("<i style='float:left;width:1px'></i>", 1000), 320, 1000, 1000 },
        { "in six blockquotes", repeated("<blockquote>", 6) + pixels, 320, 64, 1500 },
        { "in a box of 1.5 pixels", "<div style='max-width:1.5px'>" + pixels, 320, 64, 1500 },
        { "beside a wide border", "<div style='border-right:400px solid'>" + pixels, 320, 64, 1500 },
        { "in five lists, with room", repeated("<ul><li>", 5) + pixels, 320, 2100, 2100 },
        { "in five lists 200 wide", repeated("<ul><li>", 5) + pixels, 200, 64, 1500 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebPage page(c.html, "http://127.0.0.1/", nullptr);
        page.layout(c.width, 480);
        EXPECT_GE(ui::WebPageTestAccess::treeShape(page).floats, c.fewest);
        EXPECT_LE(ui::WebPageTestAccess::treeShape(page).floats, c.most);
    }
    // Laid out again narrower, the floats that no longer have room are
    // priced again.
    WebPage lists(repeated("<ul><li>", 5) + pixels, "http://127.0.0.1/", nullptr);
    lists.layout(320, 480);
    EXPECT_EQ(ui::WebPageTestAccess::treeShape(lists).floats, 2100u);
    lists.layout(200, 480);
    EXPECT_LE(ui::WebPageTestAccess::treeShape(lists).floats, 1500u);
}

// Floats are priced by the room their box's width leaves them, in whatever
// unit it is given: a length prices them as the same length in pixels
// does, on either side of the line where two of them no longer fit beside
// each other (160 pixels for floats 80 wide; the page's body is 304 wide).
TEST(WebPage, FloatsArePricedByTheirBoxsWidthInEveryUnit)
{
    const std::string floats = repeated("<i style='float:left;width:80px;height:1px'></i>", 100);
    auto priced = [&floats](const std::string& width) {
        WebPage page("<div style='width:" + width + "'>" + floats, "http://127.0.0.1/", nullptr);
        page.layout(320, 480);
        return ui::WebPageTestAccess::floatSteps(page);
    };
    const std::int64_t withRoom = priced("176px"), withoutRoom = priced("144px");
    ASSERT_LT(withRoom, withoutRoom);
    const struct {
        const char* width;
        double pixels;
    } cases[] = {
        { "1.85in", 177.6 },
        { "1.5in", 144 },
        { "4.7cm", 177.6 },
        { "3.8cm", 143.6 },
        { "47mm", 177.6 },
        { "38mm", 143.6 },
        { "132pt", 176 },
        { "108pt", 144 },
        { "11pc", 176 },
        { "9pc", 144 },
        { "11em", 176 },
        { "9em", 144 },
        { "58%", 176.3 },
        { "47%", 142.9 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(priced(c.width), c.pixels > 160 ? withRoom : withoutRoom);
    }
}

// A float without a width of its own is as wide as its text on one line:
// priced as a float of that width, with room beside the one before it
// where a word is short, without where a caption is wider than half the
// line (2,100 floats of a sentence each, priced as one pixel wide, took
// seconds). Without room, one that holds text costs half as much again as
// an empty one.
TEST(WebPage, FloatsWithoutAWidthArePricedAsWideAsTheirText)
{
    auto priced = [](const std::string& style, const std::string& text) {
        WebPage page("<div>" + repeated("<i style='float:left;" + style + "'>" + text + "</i>", 100),
            "http://127.0.0.1/", nullptr);
        page.layout(320, 480);
        return ui::WebPageTestAccess::floatSteps(page);
    };
    const std::int64_t withRoom = priced("width:8px", "x"), withoutRoom = priced("width:240px", "x");
    ASSERT_LT(withRoom, withoutRoom);
    const struct {
        const char* name;
        std::string text;
        std::int64_t steps;
    } cases[] = {
        { "a word", "x", withRoom },
        { "a caption", "the caption of the picture beside", withoutRoom },
        { "a long word", repeated("w", 40), withoutRoom },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(priced("", c.text), c.steps);
    }
    EXPECT_GT(withoutRoom, priced("width:240px", "") * 4 / 3);
}

// Words nested deep in inline elements cost each layout a walk through
// them, which allocates nothing: the making counts a step for every two
// inline elements around each word and space past the first three, at
// each layout; blocks around them cost next to nothing and count nothing.
TEST(WebPage, InlineElementsNestedAroundWordsCountAtEachLayout)
{
    const std::string words = repeated("w ", 2000);
    auto steps = [&words](const std::string& around) {
        WebPage page(around + words, "http://127.0.0.1/", nullptr);
        page.layout(320, 480);
        const std::int64_t once = page.workSteps();
        page.layout(200, 480);
        return std::pair { once, page.workSteps() - once };
    };
    const auto bare = steps("");
    const auto inBlocks = steps(repeated("<div>", 24));
    const auto inSpans = steps(repeated("<span>", 24));
    // 4,000 words and spaces, 21 spans each past the first three.
    constexpr std::int64_t kPriced = 4000 * 21 / 2;
    EXPECT_LT(inBlocks.first, bare.first + kPriced / 4);
    EXPECT_GE(inSpans.first, bare.first + kPriced);
    EXPECT_GE(inSpans.second, bare.second + kPriced) << "the second layout counts them again";
}

TEST(WebPage, WhatTheParserBuildsOfMisnestedInlineElementsStaysWithinTheBounds)
{
    // Inline elements left open are carried into every block after them, and
    // an inline element's end tag leaves the blocks inside it open: a few
    // kilobytes of either made the parser build millions of elements, or
    // thousands of levels, for tens of seconds.
    std::string attributed;
    for (int i = 0; i < 1000; ++i)
        attributed += "<p><b a=" + std::to_string(i) + "></p>";
    struct Case {
        const char* name;
        std::string html;
    };
    const Case cases[] = {
        { "blocks in inline elements", repeated("<b><div></b>", 6000) },
        { "inline elements left open", attributed },
        { "both", repeated("<i><p><u x=1><div></i>", 2000) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebPage page(c.html, "http://127.0.0.1/", nullptr);
        ui::WebPageTestAccess::TreeShape shape = ui::WebPageTestAccess::treeShape(page);
        EXPECT_LE(shape.elements, std::size_t(2 * WebPage::kMaxElements));
        EXPECT_LE(shape.depth, 2 * WebPage::kMaxDepth + WebPage::kMaxFormattingElements);
    }

    // Twelve unclosed formatting elements are carried from block to block,
    // and no more: the thirteenth and later are left out.
    for (std::string_view formatting : { "<b>", "<i>", "<font color=red>" }) {
        std::string unclosed = repeated(formatting, 20) + repeated("<p>段</p>", 3);
        std::string bounded = WebPage::boundedMarkup(unclosed);
        std::size_t carried = 0;
        for (std::size_t at = bounded.find(formatting); at != std::string::npos; at = bounded.find(formatting, at + 1))
            ++carried;
        EXPECT_EQ(carried, 12u) << formatting;
        EXPECT_EQ(WebPage::boundedMarkup(repeated(formatting, 12) + "<p>段</p>"), repeated(formatting, 12) + "<p>段</p>");
    }

    // Ordinary sloppy markup keeps its inline elements: each cell's own, and
    // those closed after a block.
    std::string cells = "<table><tr>" + repeated("<td><b>粗</td>", 100) + "</tr></table>";
    std::string spans = repeated("<p><i>斜<div>块</div></i></p>", 100);
    for (const std::string& html : { cells, spans })
        EXPECT_EQ(WebPage::boundedMarkup(html), html);
}

TEST(WebPage, BoxesThatLayTheirContentOutAgainNestNoDeeperThanTheBound)
{
    // Each level of these lays out what it holds twice or more: unbounded,
    // 17 levels of tables took seconds and each further one twice as long.
    struct Case {
        const char* name;
        std::string html;
    };
    const std::string tables = "<table><tr><td>";
    const Case cases[] = {
        { "the 261 bytes", "<a\"b>" + repeated(tables, 17) + "\n" },
        { "19 tables", "<a\"b>" + repeated(tables, 19) + "深处" },
        { "40 tables", repeated(tables, 40) + "深处" },
        { "tables by style", "<style>div{display:table}</style>" + repeated("<div>x", 40) + "深处" },
        { "cells by style", "<style>div{display:table-cell}</style>" + repeated("<div>x", 40) + "深处" },
        { "inline tables", "<style>div{display:inline-table}</style>" + repeated("<div>x", 40) + "深处" },
        { "inline blocks", "<style>div{display:inline-block}</style>" + repeated("<div>x", 40) + "深处" },
        { "floats", "<style>div{float:left}</style>" + repeated("<div>x", 40) + "深处" },
        { "important", "<style>div{display:table !important}</style>" + repeated("<div>x", 40) + "深处" },
        // Styles the width at the layout brings in, after the parse.
        { "by the media",
            "<style>@media (max-width: 300px) { div { float: left } }</style>" + repeated("<div>x", 40) + "深处" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebPage page(c.html, "http://127.0.0.1/", nullptr);
        ASSERT_LE(ui::WebPageTestAccess::boxNesting(page), WebPage::kMaxBoxNesting);
        for (double width : { 320, 280 }) {
            page.layout(width, 480);
            EXPECT_LE(ui::WebPageTestAccess::boxNesting(page), WebPage::kMaxBoxNesting);
        }
        EXPECT_GE(ui::WebPageTestAccess::boxNesting(page), 1);
        if (c.name != std::string_view("the 261 bytes")) {
            EXPECT_NE(page.text().find("深处"), std::string::npos);
        }
    }
}

namespace {

// The first place, row by row, where a tap finds the link.
std::optional<Point> whereTheLinkIs(const WebPage& page, const std::string& url)
{
    for (double y = 0; y < page.height(); y += 2)
        for (double x = 0; x < page.width(); x += 2)
            if (auto tap = page.navigationAt({ x, y }); tap && tap->url == url)
                return Point { x, y };
    return std::nullopt;
}

}  // namespace

TEST(WebPage, BoxesWithinTheBoundKeepTheirLayoutAndDeeperOnesStack)
{
    // Two cells, or two images, side by side at the bottom of nested tables.
    const std::string cells = "<table><tr><td><a href='http://h/a'>甲</a></td><td><a href='http://h/b'>乙</a></td></tr>"
                              "</table>";
    const std::string images =
        "<a href='http://h/a'><img width=30 height=30></a><a href='http://h/b'><img width=30 height=30></a>";
    struct Case {
        std::string html;
        bool sideBySide;
        int nesting;
    };
    const Case cases[] = {
        { repeated("<table><tr><td>", 5) + cells, true, 6 },
        { repeated("<table><tr><td>", 6) + cells, false, 6 },
        // An image has nothing inside to lay out again.
        { repeated("<table><tr><td>", 6) + images, true, 6 },
        { repeated("<div style='float:left'>", 5) + cells, true, 6 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        WebPage page(c.html, "http://127.0.0.1/", nullptr);
        page.layout(320, 480);
        EXPECT_EQ(ui::WebPageTestAccess::boxNesting(page), c.nesting);
        auto a = whereTheLinkIs(page, "http://h/a");
        auto b = whereTheLinkIs(page, "http://h/b");
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->y == b->y && a->x < b->x, c.sideBySide);
    }
}

TEST(WebPage, MuchContentDeepInBoxesFlattensTheDeepestOnes)
{
    // Each box around an element doubles what its layout costs: thousands
    // of words in five tables would take seconds.
    std::string words;
    for (int i = 0; i < 4000; ++i)
        words += "词 ";
    WebPage page(repeated("<table><tr><td>", 5) + words, "http://127.0.0.1/", nullptr);
    page.layout(320, 480);
    // 8,000 words and spaces 22 levels down (counting twice) inside five
    // tables cost 16,000 x 3^5 = 3,888,000, inside four 1,296,000, both
    // over the budget of 600,000; inside three 432,000: the fourth and
    // fifth go, and only those.
    EXPECT_EQ(ui::WebPageTestAccess::boxNesting(page), 3);
    // A page of the same words with fewer boxes keeps them.
    WebPage shallow(repeated("<table><tr><td>", 2) + words, "http://127.0.0.1/", nullptr);
    shallow.layout(320, 480);
    EXPECT_EQ(ui::WebPageTestAccess::boxNesting(shallow), 2);
    // Deep in the tree an element counts more (the engine looks through
    // every ancestor): 1,600 words and spaces 46 levels down in five
    // tables cost 1,600 x 3^5 = 388,800 counted once, but three times
    // over there; inside four, 388,800.
    WebPage deep(repeated("<table><tr><td>", 5) + repeated("<div>", 24) + words.substr(0, words.size() / 5),
        "http://127.0.0.1/", nullptr);
    deep.layout(320, 480);
    EXPECT_EQ(ui::WebPageTestAccess::boxNesting(deep), 4);
}

TEST(WebPage, EveryParseOfAPageKeepsAllOfItsText)
{
    // A word wider than its box makes the layout parse the page again with
    // it broken into characters: that parse counts the page's words and
    // spaces from none, and breaks no more words than the bound on broken
    // pieces has room for beside the page's text (the rest stay whole and
    // stick out).
    const std::string link = "http://127.0.0.1/" + repeated("p", 120);
    auto longWord = [](int n) { return "x" + std::to_string(n) + repeated("y", 110); };
    std::string longWords;
    for (int n = 0; n < 40; ++n)
        longWords += longWord(n) + " ";
    struct Case {
        const char* shape;
        std::string html;
        int words;  // of "w"
        bool stickOut;
    } cases[] = {
        { "a long link first, then 150,000 short words", "<p>" + link + " " + repeated("w ", 150000) + "末尾", 150000,
            false },
        { "words near the bound, then long words", "<p>" + repeated("w ", 199000) + longWords + "末尾", 199000, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        // One-letter words make three times what an article does a byte:
        // these are given the largest budget, as only their text is
        // looked at.
        WebPage page(c.html, "http://127.0.0.1/", nullptr, nullptr, {}, WebPage::kMakingBudget);
        page.layout(320, 480);
        // Parsed again: the link broke; of the long words, those past the
        // room left stick out.
        EXPECT_EQ(page.width() > 320, c.stickOut);
        const std::string text = page.text();
        EXPECT_EQ(std::count(text.begin(), text.end(), 'w'), c.words);
        EXPECT_NE(text.find("末尾"), std::string::npos);
    }
}

// Whatever tile a key lands on, the surface then holds what the page made
// afresh with the typed text draws, and so does a scroll frame at an
// offset of no whole pixels: over a page drawn see-through (its tile not
// kept), on a tile painted anew after a layout for another width (where
// the page's text now lies over the field) or for a surface of another
// scale (where the field's round corners fall on other pixels), for a key
// on a page scrolled to an offset of no whole pixels (the field is not
// drawn alone off the pixel grid), and for a see-through field with text
// over it on a page of no background (the tile is filled before it is
// mended, so the old text does not show under the new), for a field in
// a fixed bar in a block far down the page, drawn at the page's top, and for
// one in a row of a captioned table (placed from the table, as its cells
// are painted).
TEST(WebPage, AKeyOnAnyTileShowsWhatAFreshDrawingShows)
{
    const std::string bare = "<body style='margin:0;font-size:15px'><p style='margin:10px;position:relative'>"
                             "地址 <input type='text' name='address' size='10' style='background-color:transparent'>"
                             "<span style='position:absolute;left:60px;top:2px;color:#2e7d32'>必填</span></p></body>";
    const std::string html = "<body style='margin:0;font-size:15px;background-color:#f4f4f4'>"
                             "<p style='margin:10px'>开户须知</p>"
                             "<p style='margin:10px'>姓名 <input type='text' name='name' placeholder='请输入姓名' "
                             "size='10' style='border-radius:6px'></p>"
                             "<p style='margin:10px;position:relative'>地址 <input type='text' name='address' "
                             "size='10' style='background-color:transparent'><span style='position:absolute;"
                             "right:10px;top:0;color:#2e7d32'>必填</span></p>"
                             "<p style='height:1200px'>风险提示</p></body>";
    const std::string fixedBar = "<body style='margin:0;font-size:15px;background-color:#f4f4f4'>"
                                 "<p style='margin:0;height:13600px'>行情</p><div><div style='position:fixed;"
                                 "top:200px;left:0;width:280px;padding:10px 20px;background-color:#dddddd'>搜索 "
                                 "<input type='text' name='q' size='10' style='border-radius:6px'></div>"
                                 "<p style='height:600px'>风险提示</p></div></body>";
    const std::string captioned = "<body style='margin:0;font-size:15px;background-color:#f4f4f4'>"
                                  "<table style='border-spacing:0'><caption style='height:30px'>开户</caption>"
                                  "<tbody><tr><td style='height:40px'>姓名</td><td><input type='text' name='name' "
                                  "size='10'></td></tr><tr><td style='height:40px'>地址</td><td></td></tr>"
                                  "</tbody></table></body>";
    // The field at 41 points: off the pixel grid at a scale of 1.5, where
    // a scroll of a point moves the surface half a pixel.
    std::string offGrid = html;
    offGrid.replace(offGrid.find("<p style='margin:10px'>开户须知"), 23, "<p style='margin:10px 10px 9px'>");
    offGrid.replace(offGrid.find("<p style='margin:10px'>姓名"), 23, "<p style='margin:9px 10px'>");
    const struct {
        const char* name;
        const std::string& html;
        const char* field;
        std::optional<Color> backdrop;
        double width;  // laid out again for it before the last key
        double scale;  // of the surface drawn on before the last key
        double offset;  // the page scrolled to while keys are typed
    } cases[] = {
        { "see-through", html, "name", std::nullopt, 320, 2, 0 },
        { "laid out again", html, "address", Color::white(), 180, 2, 0 },
        { "another scale", html, "name", Color::white(), 320, 1, 0 },
        { "a key at an offset of half a pixel", offGrid, "name", Color::white(), 320, 1.5, 1 },
        { "a see-through field painted over, on no background", bare, "address", Color::white(), 320, 2, 0 },
        { "a field in a fixed bar", fixedBar, "q", Color::white(), 320, 2, 0 },
        { "a field in a captioned table", captioned, "name", Color::white(), 320, 2, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebPage page(c.html, "http://127.0.0.1/", nullptr);
        page.layout(320, 480);
        auto field = page.textFieldNamed(c.field);
        ASSERT_TRUE(field);
        auto surface = cg::RasterContext::make({ 320, 480 }, 2);
        paintAt(page, *surface, c.offset, c.backdrop);
        // A key, and the frame that repaints what it changed (on the
        // surface's whole pixels, where the page is scrolled to).
        auto type = [&](const std::string& text) {
            auto caretBefore = page.caretRect(*field);
            page.setFieldText(*field, text);
            auto frame = page.fieldFrame(*field);
            auto caretAfter = page.caretRect(*field);
            ASSERT_TRUE(frame && caretBefore && caretAfter);
            const double scale = surface->pixelScale();
            Rect changed = frame->united(*caretBefore).united(*caretAfter);
            Rect pixels = Rect(changed.minX() * scale, (changed.minY() - c.offset) * scale, changed.width() * scale,
                changed.height() * scale)
                              .integral();
            surface->save();
            surface->clipToRect(
                { pixels.minX() / scale, pixels.minY() / scale, pixels.width() / scale, pixels.height() / scale });
            paintAt(page, *surface, c.offset, c.backdrop);
            surface->restore();
        };
        type("王");
        page.layout(c.width, 480);
        surface = cg::RasterContext::make({ 320, 480 }, c.scale);
        paintAt(page, *surface, c.offset, c.backdrop);
        type("王五");

        WebPage fresh(c.html, "http://127.0.0.1/", nullptr, nullptr, page.given());
        fresh.layout(c.width, 480);
        auto expected = cg::RasterContext::make({ 320, 480 }, c.scale);
        paintAt(fresh, *expected, c.offset, c.backdrop);
        EXPECT_EQ(differingPixels(*surface, *expected), 0);
        paintAt(page, *surface, 10.25, c.backdrop);
        paintAt(fresh, *expected, 10.25, c.backdrop);
        EXPECT_EQ(differingPixels(*surface, *expected), 0) << "scrolled";
    }
}

// A tile takes the bare boxes of the fields on the rows it paints, so the
// first key paints none of the page, and only theirs: found by where the
// layout put them among many, those across the rows' edges too.
TEST(WebPage, ATileTakesTheBareBoxesOfTheFieldsOnIt)
{
    std::string html = "<body style='margin:0;font-size:15px'>";
    for (int i = 0; i < 300; ++i)
        html += "<p style='margin:0;height:" + std::string(i == 0 ? "1430" : "40")
            + "px'>F <input type='text' name='f" + std::to_string(i) + "'></p>";
    html += "</body>";
    WebPage page(html, "http://127.0.0.1/", nullptr);
    page.layout(320, 480);
    auto fields = [&](int first, int last) {
        std::vector<int> found;
        for (int i = first; i <= last; ++i)
            found.push_back(page.textFieldNamed("f" + std::to_string(i)).value_or(-1));
        return found;
    };
    auto surface = cg::RasterContext::make({ 320, 480 }, 2);
    // The first frame paints the rows it shows: the second field, at 1430
    // points, is on the tile but not yet on them.
    paintAt(page, *surface, 0);
    EXPECT_EQ(WebPageTestAccess::fieldsBareOnTile(page), fields(0, 0));
    // From 6000 to 6480 points: the 115th field at 5990, the 127th at 6470.
    paintAt(page, *surface, 6000);
    EXPECT_EQ(WebPageTestAccess::fieldsBareOnTile(page), fields(115, 127));
    // A step down paints to a quarter screen past what it shows: 6700.
    paintAt(page, *surface, 6100);
    EXPECT_EQ(WebPageTestAccess::fieldsBareOnTile(page), fields(115, 132));

    // One in a fixed bar in a block far down the page, on the tile of the
    // page's top, where the bar is drawn.
    WebPage fixed("<body style='margin:0'><p style='height:13600px'>F</p><div><div style='position:fixed;"
                  "top:200px'><input type='text' name='q'></div></div></body>",
        "http://127.0.0.1/", nullptr);
    fixed.layout(320, 480);
    paintAt(fixed, *surface, 0);
    EXPECT_EQ(WebPageTestAccess::fieldsBareOnTile(fixed), std::vector<int> { fixed.textFieldNamed("q").value_or(-1) });
}

// A frame paints the rows of the tile it shows, and a scroll a quarter
// screen more in its way, on pixels another page's tile left: none of
// those shows, and the rows read as a fresh paint of the page.
TEST(WebPage, AFramePaintsTheRowsItShowsOnTheTilesPixels)
{
    {
        WebPage red("<body style='margin:0;background:#f00'><p style='height:5000px'>x</p></body>", "http://127.0.0.1/",
            nullptr);
        red.layout(320, 480);
        auto surface = cg::RasterContext::make({ 320, 480 }, 2);
        paintAt(red, *surface, 0);
        paintAt(red, *surface, 960);  // a whole tile's rows painted
    }
    std::string html = "<body style='margin:8px;font-size:15px'>";
    for (int i = 0; i < 200; ++i)
        html += "<p>第" + std::to_string(i) + "段 黄金 1275.40 美元 gold and the dollar <input name='f"
            + std::to_string(i) + "' size='6'></p>";
    html += "</body>";
    WebPage page(html, "http://127.0.0.1/", nullptr);
    page.layout(320, 480);
    auto surface = cg::RasterContext::make({ 320, 480 }, 2);
    const struct {
        double offset;
        Rect painted;
    } steps[] = {
        { 0, { 0, 0, 320, 480 } },
        { 100, { 0, 0, 320, 700 } },  // to 580, and 120 ahead
        { 60, { 0, 0, 320, 700 } },  // within them
        { 800, { 0, 0, 320, 1400 } },  // a jump past them: the rows between too
        { 650, { 0, 0, 320, 1400 } },  // back over the rows between
        { 500, { 0, 0, 320, 1400 } },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.offset);
        paintAt(page, *surface, step.offset);
        ASSERT_TRUE(page.lastDrawn());
        EXPECT_EQ(page.lastDrawn()->rect, step.painted);
        WebPage fresh(html, "http://127.0.0.1/", nullptr);
        fresh.layout(320, 480);
        auto expected = cg::RasterContext::make({ 320, 480 }, 2);
        paintAt(fresh, *expected, step.offset);
        EXPECT_EQ(differingPixels(*surface, *expected), 0);
    }
    // A key in a field whose bare box a scroll's rows took.
    std::optional<int> field;
    for (int i = 0; i < 200 && !field; ++i) {
        auto named = page.textFieldNamed("f" + std::to_string(i));
        auto frame = named ? page.fieldFrame(*named) : std::nullopt;
        if (frame && frame->minY() > 620 && frame->maxY() < 690)
            field = named;
    }
    ASSERT_TRUE(field);
    page.setFieldText(*field, "王五");
    paintAt(page, *surface, 500);
    WebPage fresh(html, "http://127.0.0.1/", nullptr, nullptr, page.given());
    fresh.layout(320, 480);
    auto expected = cg::RasterContext::make({ 320, 480 }, 2);
    paintAt(fresh, *expected, 500);
    EXPECT_EQ(differingPixels(*surface, *expected), 0) << "typed";
}

// A view made wider than the page laid out for it (until the page laid out
// again at its width replaces it) is drawn from the tile it has: right of
// the page there is nothing to paint, so the frame paints nothing again.
TEST(WebPage, AViewWiderThanThePageIsDrawnFromTheTileItHas)
{
    for (const char* body : { "", " style='background-color:#f4f4f4'" }) {
        SCOPED_TRACE(body);
        std::string html = std::string("<html><body") + body + "><p>" + repeated("gold rose today ", 400) + "</p></body></html>";
        WebPage page(html, "http://127.0.0.1/", nullptr);
        page.layout(300, 480);
        auto draw = [&](cg::RasterContext& surface, double width) {
            surface.setFillColor(Color::white());
            surface.fillRect({ 0, 0, 320, 480 });
            page.draw(surface, { 0, 0, width, 480 }, Color::white());
        };
        auto kept = cg::RasterContext::make({ 320, 480 }, 2);
        draw(*kept, 300);
        draw(*kept, 320);
        ASSERT_TRUE(page.lastDrawn());
        EXPECT_EQ(page.lastDrawn()->rect.width(), 300) << "painted again";
        // What a paint of it all at that width shows.
        WebPage fresh(html, "http://127.0.0.1/", nullptr);
        fresh.layout(300, 480);
        auto expected = cg::RasterContext::make({ 320, 480 }, 2);
        expected->setFillColor(Color::white());
        expected->fillRect({ 0, 0, 320, 480 });
        fresh.draw(*expected, { 0, 0, 320, 480 }, Color::white());
        EXPECT_EQ(differingPixels(*kept, *expected), 0);
    }
}

// A table lays its cells out about three times, each level of tables around
// them again: floats in cells of nested tables are priced for every layout
// (700 in five levels took 8 s to lay out). Never fewer than 64 stay floats
// in one cell, however many cells there are.
TEST(WebPage, FloatsInNestedTablesArePricedForEveryLayoutOfTheirCells)
{
    const std::string pixel = "<i style='float:left;width:1px;height:1px'></i>";
    auto tables = [](int depth, bool css, const std::string& inside) {
        return repeated(css ? "<div style='display:table'><div style='display:table-row'><div style='display:table-cell'>"
                            : "<table><tr><td>",
                   depth)
            + inside;
    };
    struct Case {
        const char* name;
        std::string html;
        std::size_t fewest, most;  // kept as floats
    };
    const Case cases[] = {
        { "700 in five levels", tables(5, false, repeated(pixel, 700)), 64, 349 },
        { "2,100 in three levels", tables(3, false, repeated(pixel, 2100)), 64, 1049 },
        { "700 in five levels of CSS tables", tables(5, true, repeated(pixel, 700)), 64, 349 },
        { "a few in each of many cells", tables(3, false, repeated("<td>" + repeated(pixel, 20), 10)), 200, 200 },
        { "not even 65 fit", tables(5, false, repeated("<td>" + repeated(pixel, 100), 10)), 640, 640 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebPage page(c.html, "http://127.0.0.1/", nullptr);
        page.layout(320, 480);
        EXPECT_GE(ui::WebPageTestAccess::treeShape(page).floats, c.fewest);
        EXPECT_LE(ui::WebPageTestAccess::treeShape(page).floats, c.most);
    }
}

// What decides how floats are priced, as each layout meets it: a page
// parsed again at the same width (to break a too wide word) prices the
// floats of its new parse; and a border takes its width from the line
// beside the floats whatever its style, as the engine lays it out (a box
// with `border-right-width:300px` and no style is as tall as one with a
// solid border).
TEST(WebPage, FloatsArePricedForEveryParseAndByEveryBorderTheEngineLaysOut)
{
    const std::string pixels = repeated("<i style='float:left;width:1px;height:1px'></i>", 2100);
    const std::string link = "<p>http://127.0.0.1/" + repeated("p", 120) + "</p>";
    struct Case {
        const char* name;
        std::string html;
        std::size_t most;  // kept as floats
    };
    const Case cases[] = {
        { "parsed again to break a word", link + "<div>" + repeated("<i style='float:left'>x</i>", 8000), 4000 },
        { "beside a border width with no style", "<div style='border-right-width:400px'>" + pixels, 1500 },
        { "beside a hidden border", "<div style='border-right:400px hidden'>" + pixels, 1500 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebPage page(c.html, "http://127.0.0.1/", nullptr);
        page.layout(320, 480);
        EXPECT_GE(ui::WebPageTestAccess::treeShape(page).floats, 64u);
        EXPECT_LE(ui::WebPageTestAccess::treeShape(page).floats, c.most);
    }
}

// Whether a page's text is compact is decided by its first parse, within
// its making's budget: a layout on another thread, where no budget counts,
// parses again (here to break words too wide for the narrower width) with
// the same pieces.
TEST(WebPage, APageParsedAgainOffItsMakingThreadKeepsItsTextCompact)
{
    std::string widening;
    for (int letters = 4; letters <= 16; ++letters)
        widening += repeated("m", letters) + " ";
    const std::string html = "<div style='width:50%'>" + widening + "</div><p>" + repeated("w ", 50000) + "</p>";
    WebPage page(html, "http://127.0.0.1/", nullptr, nullptr, {}, 24 * 1024 * 1024);
    page.layout(320, 480);
    const std::size_t compact = ui::WebPageTestAccess::treeShape(page).elements;
    EXPECT_LT(compact, std::size_t(55000));
    std::thread([&page] { page.layout(200, 480); }).join();
    EXPECT_LT(ui::WebPageTestAccess::treeShape(page).elements, std::size_t(55000));
    // Parsed again: the words too wide at 200 broke into letters.
    EXPECT_GT(ui::WebPageTestAccess::treeShape(page).elements, compact);
}

// A press is looked up in the index the layout made, not by the engine's
// walk from the root: at every point of pages with links over several
// lines, things inside links that reach outside them, fields, buttons,
// hidden and script links, the two find the same field or navigation, at
// two widths (the second a layout again of the same parse, and a narrower
// one that breaks a word and parses again). The engine takes a box's right
// and bottom edges as its own, where the paint fills the pixels before
// them: there the index finds what the engine finds just past the edge.
TEST(WebPage, APressFindsInTheIndexWhatTheEnginesLookupFinds)
{
    const struct {
        const char* name;
        std::string html;
    } cases[] = {
        { "links over lines and inside them",
            "<p>本周国际黄金震荡上行 <a href='/a'>a link that runs over <b>more than</b> one line of the "
            "paragraph</a> and then <a href='/b' style='display:block;padding:6px;border:2px solid red'>"
            "a block link</a><a href='/c'><img src='x.png' width=40 height=60></a> <a name=anchor>no href</a>"
            " <a href='javascript:void(0)'>script</a> <a href='#top'>here</a></p>" },
        { "what a link holds reaches outside it",
            "<div style='position:relative'><a href='/p'>short<span style='position:absolute;left:100px;top:40px;"
            "width:80px;height:30px;display:block'>far</span></a><a href='/f'><span style='float:right;"
            "width:60px;height:90px;display:block'>float</span>text</a></div><p style='margin-top:120px'>x</p>" },
        { "a form",
            "<form action='/send?old=1'><table><tr><td>姓名<td><input type=text name=name value='张'>"
            "<tr><td><input type=checkbox name=c checked><td><input type=password name=p></table>"
            "<button type=button>none</button><button name=go value=1>提交 <b>bold</b></button>"
            "<input type=submit name=s value=send><a href='/in'><input type=submit value=inside></a></form>"
            "<div style='display:none'><a href='/hidden'>hidden</a><input type=submit></div>"
            "<form action='/two'><input type=text name=q><input type=image src=x.png width=30 height=30></form>" },
        { "a word too wide",
            "<p>a <a href='/w'>Pneumonoultramicroscopicsilicovolcanoconiosis</a> and <input type=text name=w>"
            "</p>" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebPage page(c.html, "http://127.0.0.1/page", nullptr);
        for (double width : { 320.0, 120.0 }) {
            SCOPED_TRACE(width);
            page.layout(width, 480);
            auto index = page.pressIndex();
            ASSERT_TRUE(index);
            int targets = 0;
            // A field's number, or the navigation a press starts.
            auto enginesAt = [&](Point p) {
                if (auto field = page.textFieldAt(p))
                    return "field " + std::to_string(*field);
                auto navigation = page.navigationAt(p);
                return navigation ? navigation->url : std::string("none");
            };
            for (double y = -2; y < page.height() + 4; y += 1.5) {
                for (double x = -2; x < page.width() + 4; x += 2.5) {
                    const WebPressIndex::Target* target = index->at({ x, y });
                    std::optional<int> field;
                    if (target && target->kind == WebPressIndex::Target::Kind::TextField)
                        field = target->index;
                    auto navigation = target && !field ? page.navigation(*target) : std::nullopt;
                    const std::string found = field ? "field " + std::to_string(*field)
                        : navigation                ? navigation->url
                                                    : std::string("none");
                    const std::string engines = enginesAt({ x, y });
                    if (found != engines) {
                        const std::string past[] = { enginesAt({ x + 1, y }), enginesAt({ x, y + 1 }),
                            enginesAt({ x + 1, y + 1 }) };
                        EXPECT_TRUE(std::ranges::find(past, found) != std::end(past))
                            << x << "," << y << ": " << found << " where the engine finds " << engines;
                    }
                    targets += field || navigation;
                    if (::testing::Test::HasFailure())
                        return;
                }
            }
            EXPECT_GT(targets, 50) << "the page has something to press";
        }
    }
}

// A press finds what the person sees at the point, where the engine's own
// lookup does not: a link clipped away by its box's overflow, one under
// the flow by a negative z-index, a fixed one where it is painted (the
// page's top), an inline link drawn over a float, and positioned links
// over one another by their z-index and order. Each link has a colour of
// its own, and the point's painted colour says which is drawn there.
TEST(WebPage, APressFindsTheLinkDrawnAtItsPoint)
{
    const std::string red = "background:#ff0000", green = "background:#00ff00", blue = "background:#0000ff";
    const struct {
        const char* name;
        std::string html;
        Point at;
        const char* expected;  // the link's path, or none
        std::optional<Color> drawn;  // where a link is expected, its colour
    } cases[] = {
        { "a link past its box's hidden overflow",
            "<div style='height:40px;overflow:hidden'><p style='margin:0;height:40px'>摘要</p>"
            "<a href='/more' style='display:block;height:40px;" + red + "'>更多</a></div><p>下文</p>",
            { 100, 60 }, nullptr, std::nullopt },
        { "the same link shown", "<div style='height:80px;overflow:hidden'><p style='margin:0;height:40px'>摘要</p>"
            "<a href='/more' style='display:block;height:40px;" + red + "'>更多</a></div>",
            { 100, 60 }, "/more", Color::red() },
        { "a negative z-index under a block link of the flow",
            "<div style='position:relative'><a href='/under' style='position:absolute;top:0;left:0;width:200px;"
            "height:50px;z-index:-1;" + red + "'>下</a><a href='/over' style='display:block;height:50px;" + green
                + "'>上</a></div>",
            { 100, 25 }, "/over", Color::green() },
        { "a fixed link where it is painted",
            "<div style='height:600px'>长</div><div><a href='/fixed' style='position:fixed;top:5px;left:5px;"
            "width:100px;height:30px;display:block;" + blue + "'>定</a></div>",
            { 40, 20 }, "/fixed", Color::blue() },
        { "an inline link over a float",
            "<p style='margin:0;font-size:30px;line-height:40px'><span style='float:left;width:150px;height:80px;"
            "margin-right:-150px'><a href='/float' style='display:block;height:80px;" + red + "'>浮</a></span>"
            "<a href='/inline' style='padding:0 40px;" + green + "'>行内链接</a></p>",
            { 20, 20 }, "/inline", Color::green() },
        { "positioned links over one another, the later on top",
            "<div style='position:relative;height:100px'><a href='/first' style='position:absolute;top:0;left:0;"
            "width:150px;height:60px;" + red + "'>一</a><a href='/second' style='position:absolute;top:20px;"
            "left:50px;width:150px;height:60px;" + green + "'>二</a></div>",
            { 100, 40 }, "/second", Color::green() },
        { "positioned links over one another, the higher z-index on top",
            "<div style='position:relative;height:100px'><a href='/first' style='position:absolute;top:0;left:0;"
            "width:150px;height:60px;z-index:2;" + red + "'>一</a><a href='/second' style='position:absolute;"
            "top:20px;left:50px;width:150px;height:60px;" + green + "'>二</a></div>",
            { 100, 40 }, "/first", Color::red() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebPage page("<body style='margin:0;font-size:15px'>" + c.html + "</body>", "http://127.0.0.1/", nullptr);
        page.layout(320, 480);
        auto painted = cg::RasterContext::make({ 320, 700 });
        painted->setFillColor(Color::white());
        painted->fillRect({ 0, 0, 320, 700 });
        page.draw(*painted, { 0, 0, 320, 700 }, Color::white());
        if (c.drawn) {
            ASSERT_EQ(painted->colorAt(c.at), *c.drawn) << "the case's page draws another link there";
        }
        const WebPressIndex::Target* target = page.pressIndex()->at(c.at);
        auto navigation = target ? page.navigation(*target) : std::nullopt;
        EXPECT_EQ(navigation ? navigation->url : "none",
            c.expected ? std::string("http://127.0.0.1") + c.expected : std::string("none"));
    }
}

namespace {

// A link painted in a colour of its own (#10nnnn for link n), its words
// too, and grey for what is drawn over or under links and opens nothing.
std::uint32_t linkColour(int n) { return 0x100000u + std::uint32_t(n); }
std::string cssColour(std::uint32_t colour)
{
    char text[16];
    std::snprintf(text, sizeof text, "#%06x", colour);
    return text;
}
std::string paintedLink(int n, const std::string& style, const std::string& words = "链接 link")
{
    const std::string colour = cssColour(linkColour(n));
    return "<a href='/" + std::to_string(n) + "' style='background:" + colour + ";color:" + colour + ";" + style + "'>"
        + words + "</a>";
}
constexpr std::uint32_t kGrey = 0x808080;
const std::string kCover = "background:#808080;color:#808080;";

}  // namespace

// A press opens what is painted at its point, at every pixel of pages where
// things are drawn over links: a positioned banner, a float, a block pulled
// up by a negative margin, a relative block, a block over a link of
// negative z-index, captioned tables (a caption's link, cells spanning rows
// and columns, a table made so by its style), stacking contexts inside one
// another (as the engine paints them: every positioned element is one) and
// links in floats under a paragraph's link. The reference is the engine's
// own paint, each link in a colour of its own.
TEST(WebPage, APressOpensWhatIsPaintedAtEveryPoint)
{
    std::string rows;
    for (int row = 1; row <= 300; ++row) {
        if (row % 10 == 0)
            rows += "<tr><td colspan=2>" + paintedLink(row, "display:block") + "</td></tr>";
        else if (row % 7 == 0)
            rows += "<tr><td rowspan=2 style='" + kCover + "'>跨</td><td>" + paintedLink(row, "display:block")
                + "</td></tr>";
        else if (row % 7 == 1 && row > 1)
            rows += "<tr><td>" + paintedLink(row, "display:block") + "</td></tr>";
        else
            rows += "<tr><td style='" + kCover + "'>行" + std::to_string(row) + "</td><td>"
                + paintedLink(row, "display:block") + "</td></tr>";
    }
    std::string styledRows;
    for (int row = 1; row <= 20; ++row)
        styledRows += "<div style='display:table-row'><div style='display:table-cell;" + kCover
            + "'>格</div>"
              "<div style='display:table-cell'>"
            + paintedLink(row, "display:block") + "</div></div>";
    const std::string words = " 本周国际黄金震荡上行 and the words go on past the line ";
    const struct {
        const char* name;
        std::string html;
    } cases[] = {
        { "a positioned banner over links",
            "<p>" + paintedLink(1, "") + words + paintedLink(2, "") + words + paintedLink(3, "") + "</p>"
                + paintedLink(4, "display:block;height:40px")
                + "<div style='position:absolute;top:10px;left:40px;"
                  "width:200px;height:60px;"
                + kCover + "'>横幅</div>" },
        { "a float over links",
            paintedLink(1, "display:block;height:60px")
                + "<div style='float:right;width:150px;height:80px;"
                  "margin-top:-40px;"
                + kCover + "'></div><p>" + paintedLink(2, "") + words + paintedLink(3, "") + "</p>" },
        { "blocks pulled up by a negative margin",
            paintedLink(1, "display:block;height:40px") + "<div style='margin:-20px 0 0 50px;height:40px;" + kCover
                + "'></div><p>" + paintedLink(2, "") + words + "</p><div style='margin-top:-30px;height:20px;" + kCover
                + "'></div>" },
        { "a relative block over links",
            "<p>" + paintedLink(1, "") + words + paintedLink(2, "")
                + "</p><div style='position:relative;"
                  "top:-25px;left:30px;height:30px;width:150px;"
                + kCover + "'></div>" },
        { "a link of negative z-index under a block",
            "<div style='position:relative;height:100px'>"
                + paintedLink(1,
                    "position:absolute;top:0;left:0;"
                    "width:300px;height:80px;z-index:-1")
                + "</div><div style='margin-top:-60px;height:30px;"
                  "width:200px;"
                + kCover + "'></div>" },
        { "links clipped by their box",
            "<div style='height:30px;overflow:hidden'>" + paintedLink(1, "display:block;height:80px")
                + "</div>"
                  "<div style='position:relative;height:40px;overflow:hidden'>"
                + paintedLink(2, "position:absolute;top:20px;left:100px;width:100px;height:60px") + "</div>" },
        { "a captioned table of 300 rows",
            "<table style='border-spacing:0;width:300px'><caption style='" + kCover + "'>标题 " + paintedLink(0, "")
                + "</caption>" + rows + "</table>" },
        { "a captioned table made by its style",
            "<div style='display:table;width:300px'><div style='display:table-caption;" + kCover + "'>标题 "
                + paintedLink(0, "") + "</div>" + styledRows + "</div>" },
        { "a child of its own z-index in a positioned parent of z-index auto",
            "<div style='position:relative;height:120px'>"
                + paintedLink(1,
                    "position:absolute;top:0;left:0;"
                    "width:200px;height:60px;z-index:5")
                + "</div><div style='position:relative;margin-top:-90px;"
                  "height:60px;width:150px;z-index:1;"
                + kCover + "'></div>" },
        { "a menu of z-index 1000 in a header of 10 under an overlay of 100",
            "<div style='position:absolute;top:0;left:0;width:320px;height:40px;z-index:10;" + kCover + "'>"
                + paintedLink(1, "position:absolute;top:30px;left:10px;width:150px;height:100px;z-index:1000")
                + "</div><div style='position:absolute;top:60px;left:0;width:320px;height:40px;z-index:100;" + kCover
                + "'></div>" },
        { "a link deep in a float under a paragraph's link",
            "<p style='margin:0;line-height:40px'><span style='float:left;width:150px;height:80px;"
            "margin-right:-150px'><span><b>"
                + paintedLink(1, "display:block;height:80px") + "</b></span></span>" + paintedLink(2, "padding:0 40px")
                + words + "</p>" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebPage page("<body style='margin:0;font-size:15px;line-height:20px;color:transparent'>" + c.html + "</body>",
            "http://127.0.0.1/", nullptr);
        page.layout(320, 480);
        const Size size { 320, std::ceil(page.height()) };
        auto painted = cg::RasterContext::make(size);
        painted->setFillColor(Color::white());
        painted->fillRect({ {}, size });
        WebPageTestAccess::paintEveryElement(page, *painted, { {}, size });
        std::set<std::string> seen;
        auto linkPainted = [&](std::uint32_t colour) -> std::optional<std::string> {
            if (colour == 0xFFFFFF || colour == kGrey)
                return std::string();
            if ((colour & 0xFF0000) != 0x100000)
                return "a colour of no link";
            seen.insert("/" + std::to_string(colour & 0xFFFF));
            return "/" + std::to_string(colour & 0xFFFF);
        };
        const auto result = testsupport::comparePressWithPaint(page, *painted, linkPainted);
        EXPECT_EQ(result.differing, 0) << result.first;
        EXPECT_FALSE(seen.empty()) << "links painted";
    }
}

// A frame paints the rows it shows on a surface reaching past them by more
// than the page's tallest line, so no edge of it cuts a glyph they show
// (cairo draws a cut line of glyphs a little differently): lines of large
// type read the same wherever a frame's rows end.
TEST(WebPage, LargeTypePaintedInRowsReadsAsOnePaintOfIt)
{
    std::string html = "<body style='margin:8px'>";
    for (int i = 0; i < 12; ++i)
        html += "<p style='font-size:" + std::to_string(90 + 13 * i) + "px;margin:0;line-height:1'>Ágj 第"
            + std::to_string(i) + "段</p>";
    html += "</body>";
    WebPage whole(html, "http://127.0.0.1/", nullptr);
    whole.layout(320, 480);
    const int height = int(std::ceil(whole.height()));
    auto all = cg::RasterContext::make({ 320, double(height) });
    all->setFillColor(Color::white());
    all->fillRect({ 0, 0, 320, double(height) });
    whole.draw(*all, { 0, 0, 320, double(height) }, Color::white());
    const cg::RasterContext::Pixels expected = all->pixels();
    long total = 0;
    for (int offset = 0; offset + 480 <= height; offset += 23) {
        WebPage page(html, "http://127.0.0.1/", nullptr);
        page.layout(320, 480);
        auto part = cg::RasterContext::make({ 320, 480 });
        paintAt(page, *part, offset);
        const cg::RasterContext::Pixels shown = part->pixels();
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x)
                total += static_cast<const std::uint32_t*>(shown.data)[y * shown.stride / 4 + x]
                    != static_cast<const std::uint32_t*>(expected.data)[(y + offset) * expected.stride / 4 + x];
    }
    EXPECT_EQ(total, 0);
}
