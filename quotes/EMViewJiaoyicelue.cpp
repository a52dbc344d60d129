/*
 * Shows articles by category and keeps the category bar, the marker and the list in step. Loading
 * is a chain: the category reply fills m_kindArray, rebuilds the bar with the first category
 * selected and requests that category's articles, whose reply fills m_ggArray and reloads the
 * table. A tap enters the chain at the article request; a pull starts it from the top. Network
 * replies hold the screen weakly, so one that arrives after the screen is gone does nothing.
 */
#include "quotes/EMViewJiaoyicelue.h"

#include "AFLib/AFNetManager.h"
#include "AFLib/AFUtils.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/ScrollView.h"
#include "quotes/EMViewJYCLNewsDetail.h"
#include "quotes/JiaoyicelueNewsXmlParse.h"
#include "quotes/NewsCell.h"
#include "shell/web/zhuanjiayuyueView.h"
#include "ui/PullToRefreshView.h"

EMViewJiaoyicelue::EMViewJiaoyicelue()
    : AppViewController(kLayoutName)
{
    bindOutlet("typescrollview", m_typescrollview);
    bindOutlet("newstableview", m_newstableview);
    bindAction("backbutton:", [this] { backbutton(); });
    bindAction("zhuanjiayuyue:", [this] { zhuanjiayuyue(); });
}

void EMViewJiaoyicelue::viewDidLoad()
{
    ns::requireMainThread();
    AppViewController::viewDidLoad();
    if (m_newstableview) {
        auto self = std::static_pointer_cast<EMViewJiaoyicelue>(shared_from_this());
        m_newstableview->setDataSource(self);
        m_newstableview->setDelegate(self);
        m_newstableview->setSeparatorStyle(ui::TableView::SeparatorStyle::None);  // the rows draw their own
        // A pull also works while the rows do not fill the list.
        m_newstableview->setAlwaysBounceVertical(true);
        // The screen holds the table, and the table's handler calls back into the screen; a strong
        // reference here would close a cycle that frees neither.
        std::weak_ptr<EMViewJiaoyicelue> weak = self;
        ui::PullToRefreshView::addPullToRefreshWithActionHandler(*m_newstableview, [weak] {
            if (auto screen = weak.lock())
                screen->initNewsKindParser();
        });
    }
    initNewsKindParser();
}

std::string EMViewJiaoyicelue::categoryListUrl()
{
    return ns::Configuration::shared().string("contentServer.baseUrl") + "/category/index.xml";
}

// Runs for the first load and for each pull. The order inside the reply matters: setNewsTypeView()
// sets the selection back to 0 before initNewsParse() indexes m_kindArray with it. The other way
// round, index 6 from a longer list could be used on a reply with 3 categories.
void EMViewJiaoyicelue::initNewsKindParser()
{
    ns::requireMainThread();
    appStartAnim();
    std::weak_ptr<EMViewJiaoyicelue> weak = std::static_pointer_cast<EMViewJiaoyicelue>(shared_from_this());
    AFNetManager::httpRequestAsync(categoryListUrl(), [weak](std::optional<std::string> body, std::optional<ns::Error>) {
        auto self = weak.lock();
        if (!self)
            return;
        auto parser = JiaoyicelueNewsXmlParse::manager();
        // A failed request is parsed as kFailure, so both outcomes take the same path and reach
        // the lines that stop the animations.
        parser->NewsKindParser(body.value_or(AFNetManager::kFailure));
        self->m_kindArray = parser->newskindArray();
        ns::logf("kindArray=%d", static_cast<int>(self->m_kindArray.size()));
        self->setNewsTypeView();
        self->initNewsParse();
        if (self->m_newstableview)
            if (auto strip = ui::PullToRefreshView::pullToRefreshView(*self->m_newstableview))
                strip->stopAnimating();
        self->appStopAnim();
    });
}

void EMViewJiaoyicelue::setNewsTypeView()
{
    ns::requireMainThread();
    // Reset before the check for the scroll view, so the selection fits the new list even when the
    // layout has no bar.
    m_selectTitleUIImageView.reset();
    m_selectIndex = 0;
    if (!m_typescrollview)
        return;
    // Walks a copy, because removing a view changes the list of subviews. The old marker goes with
    // the buttons, and setNewsTypeButtonPointer() makes a new one.
    for (const auto& subview : std::vector(m_typescrollview->subviews()))
        subview->removeFromSuperview();
    std::size_t count = m_kindArray.size();
    // Three categories take 216 of 320 points and leave a margin of 52 on each side. Five would
    // take 360 and make the margin negative, so from there on it is a fixed 10 and the bar
    // scrolls.
    m_xOffset = count < 5 ? (320 - kButtonWidth * static_cast<double>(count)) / 2 : 10;
    double x = m_xOffset;
    std::weak_ptr<EMViewJiaoyicelue> weak = std::static_pointer_cast<EMViewJiaoyicelue>(shared_from_this());
    for (std::size_t i = 0; i < count; ++i) {
        auto button = std::make_shared<ui::Button>(ui::Rect { x, 0, kButtonWidth, 40 });
        button->setTag(kFirstTag + static_cast<int>(i));
        button->setTitle(ns::stringForKey(m_kindArray[i], "typename"));
        button->titleLabel()->setFont(ui::Font::systemFont(16));
        button->setTitleColor(ui::Color::black());
        // A plain pointer, because the button owns this action: a shared_ptr in it would make the
        // button keep itself alive.
        ui::Button* raw = button.get();
        button->addAction(std::function<void()>([weak, raw] {
            if (auto screen = weak.lock())
                screen->typeButAction(*raw);
        }),
            ui::Control::TouchUpInside);
        m_typescrollview->addSubview(button);
        x += kButtonWidth;
    }
    // x is now past the last button, so the margin is repeated on the right: 268 + 52 = 320 for
    // three categories, 370 + 10 = 380 for five.
    m_typescrollview->setContentSize({ x + m_xOffset, 36 });
    setNewsTypeButtonPointer();
}

void EMViewJiaoyicelue::setNewsTypeButtonPointer()
{
    ns::requireMainThread();
    if (!m_typescrollview)
        return;
    if (!m_selectTitleUIImageView) {
        m_selectTitleUIImageView = std::make_shared<ui::ImageView>(ui::Rect { m_xOffset, 36, kButtonWidth, 4 });
        m_selectTitleUIImageView->setImage(ui::Image::named("news_selected.png"));
        m_typescrollview->addSubview(m_selectTitleUIImageView);
    }
    std::weak_ptr<ui::ImageView> marker = m_selectTitleUIImageView;
    // With three categories and index 2 the marker goes to 52 + 2 * 72 = 196, the left edge of the
    // third button.
    ui::Rect frame { m_xOffset + m_selectIndex * kButtonWidth, 36, kButtonWidth, 4 };
    ui::View::animate(0.3, [marker, frame] {
        if (auto view = marker.lock())
            view->setFrame(frame);
    });
}

void EMViewJiaoyicelue::typeButAction(const ui::Button& sender)
{
    ns::requireMainThread();
    // Tag 902 means index 2. A tap on the category already selected requests nothing.
    int index = sender.tag() - kFirstTag;
    if (index < 0 || static_cast<std::size_t>(index) >= m_kindArray.size() || index == m_selectIndex)
        return;
    m_selectIndex = index;
    setNewsTypeButtonPointer();
    initNewsParse();
}

// The articles of the category under the marker; a reply for a category
// left since is dropped.
void EMViewJiaoyicelue::initNewsParse()
{
    ns::requireMainThread();
    if (m_kindArray.empty()) {
        // No category: no articles either, and none still on their way.
        ++m_articleLoad;
        m_ggArray.clear();
        if (m_newstableview)
            m_newstableview->reloadData();
        return;
    }
    std::string url = ns::stringForKey(m_kindArray[static_cast<std::size_t>(m_selectIndex)], "typeupdateurl");
    // Each request takes the next number, and its reply is used only while that number is the
    // latest. If one category's request is 4 and a tap on another makes 5, the late reply to 4
    // cannot overwrite the newer list.
    std::uint64_t load = ++m_articleLoad;
    std::weak_ptr<EMViewJiaoyicelue> weak = std::static_pointer_cast<EMViewJiaoyicelue>(shared_from_this());
    AFNetManager::httpRequestAsync(url, [weak, load](std::optional<std::string> body, std::optional<ns::Error>) {
        auto self = weak.lock();
        if (!self || load != self->m_articleLoad)
            return;
        auto parser = JiaoyicelueNewsXmlParse::manager();
        parser->ggXmlParser(body.value_or(AFNetManager::kFailure));
        self->m_ggArray = parser->gsggArray();
        ns::logf("ggArray=%d", static_cast<int>(self->m_ggArray.size()));
        if (self->m_newstableview)
            self->m_newstableview->reloadData();
    });
}

void EMViewJiaoyicelue::zhuanjiayuyue()
{
    ns::requireMainThread();
    open(std::make_shared<zhuanjiayuyueView>(), "the expert booking");
}

void EMViewJiaoyicelue::backbutton()
{
    ns::requireMainThread();
    if (auto* navigation = navigationController())
        navigation->popViewController(true);
}

// The row count is read straight from m_ggArray, so a change to that array has to be followed by
// reloadData().
int EMViewJiaoyicelue::numberOfRows(ui::TableView&, int) { return static_cast<int>(m_ggArray.size()); }

std::shared_ptr<ui::TableViewCell> EMViewJiaoyicelue::cellForRow(ui::TableView& table, const ui::IndexPath& path)
{
    ns::requireMainThread();
    auto cell = NewsCell::dequeueOrLoad(table);
    auto row = std::dynamic_pointer_cast<NewsCell>(cell);
    // A cell of another type, or a row beyond the current articles, is returned unfilled instead
    // of reading past the array.
    if (row && path.row >= 0 && static_cast<std::size_t>(path.row) < m_ggArray.size()) {
        const ns::Value& article = m_ggArray[static_cast<std::size_t>(path.row)];
        // A row shows a news title and time; articles carry title and pubDate.
        row->initData({ { "NewsTitle", ns::stringForKey(article, "title") },
            { "NewsTime", ns::stringForKey(article, "pubDate") } });
    }
    return cell;
}

void EMViewJiaoyicelue::didSelectRow(ui::TableView&, const ui::IndexPath& path)
{
    ns::requireMainThread();
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= m_ggArray.size())
        return;
    auto detail = std::make_shared<EMViewJYCLNewsDetail>(
        AFUtils::currentResolution() == 3 ? "EMViewJYCLNewsDetail" : "EMViewJYCLNewsDetail_iPhone");
    detail->initData(m_ggArray[static_cast<std::size_t>(path.row)]);
    open(detail, "the article");
}
