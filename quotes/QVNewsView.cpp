/*
 * Shows one news column at a time and loads its items from AFNewsData or, for the favourites, from
 * the database. Taps, swipes and a rebuilt bar all end in newsLoadWithNewsIndex(), which sets the
 * column index and key together before it asks for data. Server answers come back through
 * newsDataLoadEnd(), which reads the list of the column selected at that moment; favourites skip
 * that path and fill the list at once in collectionRefresh(). The row methods share
 * m_newsListArray through itemAt(), where a row without an item is the load-more row.
 */
#include "quotes/QVNewsView.h"

#include "AFLib/AFDbManager.h"
#include "AFLib/AFNewsData.h"
#include "AFLib/AFUtils.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/SwipeGestureRecognizer.h"
#include "platform/uikit/TableViewCell.h"
#include "quotes/NewsCell.h"
#include "quotes/NewsCellWithImage.h"
#include "quotes/QVNewsItemsChooseController.h"
#include "quotes/QVNewsViewDetail.h"
#include "shell/AppAdvert.h"
#include "shell/AppCorvane.h"
#include "shell/SVWaitingView.h"
#include "ui/PullToRefreshView.h"

#include <algorithm>

namespace {

constexpr const char* kLoadMoreIdentifier = "KLoadMoreCellIdentifier";
constexpr double kBarWidth = 320;
constexpr double kPointerY = 36;
constexpr double kPointerHeight = 4;
constexpr double kPointerAnimation = 0.3;
constexpr double kTallListHeight = 464;
constexpr double kShortListHeight = 379;

}  // namespace

QVNewsView::QVNewsView()
    : AppViewController(kLayoutName)
{
    bindOutlet("typeScrollView", m_typeScrollView);
    bindOutlet("newsListTableView", m_newsListTableView);
    bindOutlet("newsNameLab", m_newsNameLab);
    bindOutlet("advertBut", m_advertBut);
    bindAction("advertButAction:", std::function<void()>([this] { showAdvert(m_advertDict); }));
    bindAction("showChooseItemsTableView:", std::function<void()>([this] { showChooseItemsTableView(); }));
    bindAction("backToMainMenu:", std::function<void()>([this] { backToMainMenu(); }));
}

void QVNewsView::viewDidLoad()
{
    ns::requireMainThread();
    AppViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::fromRGB255(240, 240, 240));
    if (m_newsListTableView)
        initView();
}

void QVNewsView::initView()
{
    m_svWaitingView = std::make_shared<SVWaitingView>();
    m_svWaitingView->initView();
    view()->addSubview(m_svWaitingView);

    auto self = std::static_pointer_cast<QVNewsView>(shared_from_this());
    // Must be set before setNewsColumnView() below, which loads the first column and expects the
    // answer at this delegate.
    AFNewsData::manager()->setNewsDelegate(std::static_pointer_cast<AFNewsDataDelegate>(self));
    m_typeScrollView->setShowsHorizontalScrollIndicator(false);
    ui::Rect list = m_newsListTableView->frame();
    double height = AFUtils::currentResolution() == 3 ? kTallListHeight : kShortListHeight;
    m_newsListTableView->setFrame({ list.origin.x, list.origin.y, list.width(), height });
    // The rows draw their own separators.
    m_newsListTableView->setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    m_newsListTableView->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    m_newsListTableView->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));

    m_newsViewDetail = std::make_shared<QVNewsViewDetail>();
    // The list is owned by this screen and keeps the handlers, so a strong pointer in them would
    // hold the screen alive for good.
    std::weak_ptr<QVNewsView> weak = self;
    ui::PullToRefreshView::addPullToRefreshWithActionHandler(*m_newsListTableView, [weak] {
        if (auto screen = weak.lock())
            screen->newsItemDateLoadWithRefresh();
    });
    setNewsColumnView();
    for (unsigned direction : { ui::SwipeGestureRecognizer::Left, ui::SwipeGestureRecognizer::Right }) {
        m_newsListTableView->addGestureRecognizer(
            ui::SwipeGestureRecognizer::make(direction, [weak, direction](ui::GestureRecognizer&) {
                if (auto screen = weak.lock())
                    screen->handleSwipe(direction);
            }));
    }
    m_selectedItems.clear();
}

// ---- The column bar

void QVNewsView::setNewsColumnView()
{
    // Iterates over a copy, because removing a subview changes the list being walked.
    for (const auto& subview : std::vector(m_typeScrollView->subviews()))
        subview->removeFromSuperview();
    // The pointer has just been removed with the buttons; clearing it makes
    // setNewsTypeButtonPointer() build a new one on top of the new buttons.
    m_selectTitleImageView.reset();
    m_columnArray = QVNewsItemsChooseController::shownColumns();
    m_newsColumnIndex = 0;
    m_newsColumn = m_columnArray.empty() ? std::string() : m_columnArray[0].get<std::string>();
    double count = double(m_columnArray.size());
    // Fewer than five columns are centred in the 320-point bar: three take 192, leaving 64 on each
    // side. Five take 320 and already fill it, so from there on the margin is a fixed 10 and the
    // bar scrolls; fifteen give a content width of 980.
    m_xOffset = count >= 5 ? 10 : (kBarWidth - kColumnWidth * count) / 2;
    std::weak_ptr<QVNewsView> weak = std::static_pointer_cast<QVNewsView>(shared_from_this());
    for (std::size_t i = 0; i < m_columnArray.size(); ++i) {
        auto button = std::make_shared<ui::Button>(
            ui::Rect { m_xOffset + kColumnWidth * double(i), 0, kColumnWidth, kColumnHeight });
        button->setTag(int(i));
        button->setTitle(AFNewsData::nameWithNewsColumn(m_columnArray[i].get<std::string>()).value_or(""));
        button->titleLabel()->setFont(ui::Font::systemFont(16));
        button->setTitleColor(ui::Color::black());
        button->addAction(ui::Control::Action([weak](ui::Control& sender) {
            if (auto screen = weak.lock())
                screen->newsLoadWithNewsIndex(sender.tag());
        }),
            ui::Control::TouchUpInside);
        m_typeScrollView->addSubview(button);
    }
    m_typeScrollView->setContentSize({ kColumnWidth * count + 2 * m_xOffset, kPointerY });
    setNewsTypeButtonPointer();
    newsLoadWithNewsIndex(0);
}

void QVNewsView::setNewsTypeButtonPointer()
{
    if (!m_selectTitleImageView) {
        m_selectTitleImageView = std::make_shared<ui::ImageView>(ui::Rect { m_xOffset, kPointerY, kColumnWidth, kPointerHeight });
        m_selectTitleImageView->setImage(ui::Image::named("news_selected_blue.png"));
        m_typeScrollView->addSubview(m_selectTitleImageView);
    }
    double x = m_xOffset + kColumnWidth * m_newsColumnIndex;
    auto pointer = m_selectTitleImageView;
    std::weak_ptr<QVNewsView> weak = std::static_pointer_cast<QVNewsView>(shared_from_this());
    ui::View::animate(
        kPointerAnimation, [pointer, x] { pointer->setFrame({ x, kPointerY, kColumnWidth, kPointerHeight }); },
        [weak, x](bool) {
            auto screen = weak.lock();
            if (!screen)
                return;
            // Brings the selected column to the middle: 128 is half of what a 64-point column
            // leaves free in 320. Column 5 with margin 10 has x = 330, so the range from 202 to
            // 522 is asked for, whose centre 362 is also the button's.
            screen->m_typeScrollView->scrollRectToVisible({ x - 128, 0, kBarWidth, kColumnHeight }, true);
            screen->advertCheck();
        });
}

void QVNewsView::setNewsColumnName()
{
    m_newsNameLab->setText(AFNewsData::nameWithNewsColumn(m_newsColumn).value_or(""));
}

void QVNewsView::newsLoadWithNewsIndex(int index)
{
    ns::requireMainThread();
    // Rejects a bad index before any state changes, so the old selection stays whole.
    if (index < 0 || std::size_t(index) >= m_columnArray.size())
        return;
    m_newsColumnIndex = index;
    m_newsColumn = m_columnArray[std::size_t(index)].get<std::string>();
    setNewsColumnName();
    setNewsTypeButtonPointer();
    if (isFavouritesColumn()) {
        collectionRefresh();
        advertCheck();
        return;
    }
    // Load type 0 is a freshly chosen column, 1 a pull and 2 the next page; the first two pass "0"
    // as last id, having no item to continue after.
    newsItemDateLoad(m_newsColumn, 0, "0");
}

void QVNewsView::handleSwipe(unsigned direction)
{
    ns::requireMainThread();
    int last = int(m_columnArray.size()) - 1;
    int index = m_newsColumnIndex;
    if (direction == ui::SwipeGestureRecognizer::Left && index < last)
        index = std::min(index + 1, last);
    else if (direction == ui::SwipeGestureRecognizer::Right && index >= 1)
        index = std::max(index - 1, 0);
    // At either end of the bar the index is unchanged, and the current column is loaded again.
    newsLoadWithNewsIndex(index);
}

// ---- Loading

void QVNewsView::newsItemDateLoad(const std::string& column, int loadType, const std::string& lastId)
{
    ns::requireMainThread();
    // A pull has the strip's own animation, so the waiting view starts for the other load types
    // alone; newsDataLoadEnd() stops both.
    if (loadType != 1)
        m_svWaitingView->startAnim();
    m_isNeedLoadMore = true;
    AFNewsData::manager()->newsDataLoadWithNewsColumn(column, loadType, lastId);
}

void QVNewsView::newsItemDateLoadWithRefresh()
{
    ns::requireMainThread();
    if (isFavouritesColumn()) {
        collectionRefresh();
        return;
    }
    newsItemDateLoad(m_newsColumn, 1, "0");
}

void QVNewsView::newsItemDateLoadMoreWithLastId(const std::string& lastId)
{
    ns::requireMainThread();
    ns::log(ns::format("lastid = %@", lastId));
    newsItemDateLoad(m_newsColumn, 2, lastId);
}

void QVNewsView::newsDataLoadEnd(const std::optional<ns::Error>& error)
{
    ns::requireMainThread();
    m_svWaitingView->stopAnim();
    // The list stays as it was; the user may pull again.
    if (error)
        AFUtils::alertMessage(kNetworkFailure);
    if (auto strip = ui::PullToRefreshView::pullToRefreshView(*m_newsListTableView)) {
        // Read before stopAnimating(), so that the date changes when the strip was loading but not
        // after a column tap or a further page.
        bool refreshed = strip->state() == ui::PullToRefreshView::Loading;
        strip->stopAnimating();
        if (refreshed)
            strip->setLastUpdatedDate(ns::Date::now());
    }
    // An answer to a request made before the switch to the favourites must not replace their list.
    if (isFavouritesColumn())
        return;
    ns::Value list = AFNewsData::manager()->newsDataWithNewsColumn(m_newsColumn);
    m_newsListArray = list.is_array() ? list : ns::Value::array();
    if (list.is_array())
        m_newsListTableView->reloadData();
}

// Serves a tap, a pull and a return to the screen. The strip is stopped here because no
// newsDataLoadEnd() follows a database read.
void QVNewsView::collectionRefresh()
{
    ns::requireMainThread();
    if (auto strip = ui::PullToRefreshView::pullToRefreshView(*m_newsListTableView))
        strip->stopAnimating();
    m_newsListArray = AFDbManager::dbManager()->newsCollectioSelectAll();
    m_newsListTableView->reloadData();
}

// ---- Advert, navigation

void QVNewsView::advertCheck()
{
    ns::requireMainThread();
    // The whole record is kept, as the advert button passes m_advertDict to showAdvert(); a result
    // that is not an object means no advert and hides the button.
    m_advertDict = AppAdvert::manager()->advertCheckWithKey(AppAdvert::newsKeyWithNewsType(m_newsColumn));
    if (m_advertDict.is_object()) {
        m_advertBut->setTitle(ns::stringForKey(m_advertDict, "title"));
        m_advertBut->setHidden(false);
    } else {
        m_advertBut->setHidden(true);
    }
}

void QVNewsView::showChooseItemsTableView()
{
    ns::requireMainThread();
    open(std::make_shared<QVNewsItemsChooseController>(), "the column chooser");
}

void QVNewsView::backToMainMenu()
{
    ns::requireMainThread();
    if (auto nav = navigationController())
        nav->popViewController(true);
}

void QVNewsView::viewWillAppear(bool animated)
{
    ns::requireMainThread();
    AppViewController::viewWillAppear(animated);
    AppCorvane::event("M_NEWS");
    AppCorvane::beginLogPageView("News");
    if (!m_newsListTableView)
        return;
    // The bar follows the order saved in the column chooser.
    if (QVNewsItemsChooseController::shownColumns() != m_columnArray) {
        // Order counts in the comparison, so a mere reordering also rebuilds the bar; that selects
        // column 0 again and loads it, which makes the refresh below needless.
        setNewsColumnView();
        return;
    }
    if (isFavouritesColumn()) {
        // The article screen can add or delete favourites, so the list is read again.
        collectionRefresh();
        advertCheck();
    } else {
        // No new request: redrawing is enough to grey the items opened since.
        m_newsListTableView->reloadData();
    }
}

void QVNewsView::viewWillDisappear(bool animated)
{
    ns::requireMainThread();
    AppViewController::viewWillDisappear(animated);
    AppCorvane::endLogPageView("News");
}

// ---- Rows

int QVNewsView::itemCount() const { return m_newsListArray.is_array() ? int(m_newsListArray.size()) : 0; }

// Returns null for the load-more row and for rows out of range. The pointer leads into
// m_newsListArray and is stale once that list is replaced.
const ns::Value* QVNewsView::itemAt(int row) const
{
    return row >= 0 && row < itemCount() ? &m_newsListArray[std::size_t(row)] : nullptr;
}

bool QVNewsView::showsThumbnail(const ns::Value& item)
{
    const ns::Value* image = ns::find(item, "FirstColImage");
    // Only an empty text counts as no image; a missing key or a value of another type still takes
    // the thumbnail cell.
    return !(image && image->is_string() && image->get<std::string>().empty());
}

int QVNewsView::numberOfRows(ui::TableView&, int)
{
    ns::requireMainThread();
    int count = itemCount();
    if (count == 0)
        return 0;
    // Twenty items give 21 rows, and row 20, which has no item, becomes the load-more row; the
    // favourites are read in full and give 20.
    return isFavouritesColumn() || !m_isNeedLoadMore ? count : count + 1;
}

std::optional<double> QVNewsView::heightForRow(ui::TableView&, const ui::IndexPath& indexPath)
{
    ns::requireMainThread();
    const ns::Value* item = itemAt(indexPath.row);
    if (!item)
        return kLoadMoreHeight;
    // Must choose by the same test as cellForRow(), or a row would get the height of the other
    // cell kind.
    return showsThumbnail(*item) ? NewsCellWithImage::cellHeight() : NewsCell::cellHeight(*item);
}

std::shared_ptr<ui::TableViewCell> QVNewsView::cellForRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    ns::requireMainThread();
    const ns::Value* item = itemAt(indexPath.row);
    if (!item) {
        auto cell = table.dequeueReusableCell(kLoadMoreIdentifier);
        if (!cell) {
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, kLoadMoreIdentifier);
            cell->setBackgroundColor(ui::Color::clear());
            cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
            cell->textLabel()->setTextColor(ui::Color::black());
            cell->textLabel()->setFont(ui::Font::systemFont(15));
        }
        cell->textLabel()->setText(kLoadMoreText);
        return cell;
    }
    bool read = isRead(ns::stringForKey(*item, "NewsID"));
    if (showsThumbnail(*item)) {
        auto cell = NewsCellWithImage::dequeueOrLoad(table);
        if (auto news = std::dynamic_pointer_cast<NewsCellWithImage>(cell)) {
            news->initData(*item);
            if (read)
                news->read();
        }
        return cell;
    }
    auto cell = NewsCell::dequeueOrLoad(table);
    if (auto news = std::dynamic_pointer_cast<NewsCell>(cell)) {
        news->initData(*item);
        if (read)
            news->read();
    }
    return cell;
}

void QVNewsView::didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    ns::requireMainThread();
    const ns::Value* item = itemAt(indexPath.row);
    if (!item) {
        // With an empty list this asks for row -1, gets null and requests nothing.
        if (const ns::Value* last = itemAt(itemCount() - 1))
            newsItemDateLoadMoreWithLastId(ns::stringForKey(*last, "NewsID"));
    } else {
        // Copied, because item points into m_newsListArray, which a reload replaces.
        ns::Value record = *item;
        // In the favourites m_newsColumn is the key of the favourites themselves, so the item's
        // own column comes from its record.
        if (isFavouritesColumn())
            m_newsViewDetail->initDataFromShouCangWithNewsColumn(ns::stringForKey(record, "NewsColumn"), record);
        else
            m_newsViewDetail->initDataWithNewsColumn(m_newsColumn, record);
        // The one article screen is reused; a tap while a screen is already presented loads the
        // new item but presents nothing.
        if (!presentedViewController())
            presentViewController(m_newsViewDetail, true);
        m_selectedItems.insert(ns::stringForKey(record, "NewsID"));
    }
    table.deselectRow(indexPath, true);
}
