/*
 * Shows the friends of the current platform and lets the user pick one to mention. The user
 * manager holds the friend list and the recent mentions; filterFriendArray() turns them into
 * sections and rebuilds the index, and reload() then brings the table in line. While m_isSearch is
 * set, the table methods read the flat list of hits instead of the sections. The platform name is
 * asked from the host each time it is needed. The views are set up in viewDidLoad(), which has to
 * run before a refresh or a search.
 */
#include "social/CVSocialFriendViewController.h"

#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/TapGestureRecognizer.h"
#include "social/CVImageView.h"
#include "social/CVMaskView.h"
#include "social/CVSUserManager.h"
#include "social/CVSocialUIHelper.h"

namespace {

constexpr double kIndexWidth = 22;

}  // namespace

CVSocialFriendViewController::CVSocialFriendViewController(std::shared_ptr<CVSShareScreenHost> host)
    : ui::ViewController("CVSocialFriendViewController")
    , m_host(std::move(host))
{
    bindOutlet("tableView", m_tableView);
    bindOutlet("searchBar", m_searchBar);
    bindOutlet("searchBarView", m_searchBarView);
    bindOutlet("indexView", m_indexView);
}

void CVSocialFriendViewController::viewDidLoad()
{
    const int theme = m_host->socialTheme();
    // The callbacks below hold the controller weakly. The controller owns the search field, and
    // the field keeps its action, so a strong capture would form a cycle and the picker would not
    // be freed.
    std::weak_ptr<CVSocialFriendViewController> weak =
        std::static_pointer_cast<CVSocialFriendViewController>(sharedSelf());
    setLeftBarButtonItem(
        CVSocialUIHelper::backBarButtonItem(CVSShareScreenHost::text("button_back", "返回"), theme, this, [weak] {
            if (auto self = weak.lock())
                self->close();
        }));
    ui::Button refresh;
    CVSocialUIHelper::customNavRefreshButton(refresh, theme);
    setRightBarButtonItem(CVSocialUIHelper::barButtonItem(refresh, this, [weak] {
        if (auto self = weak.lock())
            self->refreshFriends();
    }));
    auto self = std::static_pointer_cast<CVSocialFriendViewController>(sharedSelf());
    m_searchBar->setDelegate(self);
    // Runs on each edit, so the hits follow the typing and clearing the field brings the groups
    // back.
    m_searchBar->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->searchFriends(self->m_searchBar->text());
        },
        ui::Control::EditingChanged);
    m_tableView->setDataSource(self);
    m_tableView->setDelegate(self);
    // The same height that heightForRow() returns; change both together.
    m_tableView->setRowHeight(44);
    m_hudView = CVMaskView::initWithRoundedView();
    m_hudView->setStatusText(CVSShareScreenHost::text("loading", "加载中"));
    m_hudView->setCenter(view()->bounds().mid());
    m_hudView->setIsActivity(false);
    view()->addSubview(m_hudView);
}

void CVSocialFriendViewController::viewDidAppear(bool)
{
    // Called directly because no turn has happened yet: this gives the bar and the list their
    // frames for the current bounds. The orientation passed in is not used.
    didRotateFromInterfaceOrientation(ui::Application::shared().statusBarOrientation());
    // A stored list is shown without a request; only an empty one is fetched. Until that first
    // fetch completes m_sections holds nothing, and the reload below then shows a table with no
    // sections.
    if (!CVSUserManager::shareInstance().friendsDictionaryWithSnsName(platformName()).empty())
        filterFriendArray();
    else
        refreshFriends();
    reload();
}

bool CVSocialFriendViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const
{
    return m_host->shouldAutorotateToInterfaceOrientation(int(orientation));
}

void CVSocialFriendViewController::didRotateFromInterfaceOrientation(ui::InterfaceOrientation)
{
    const ui::Rect box = view()->bounds();
    // The bar keeps the height it already has; only its width follows the view.
    const double barHeight = m_searchBarView->frame().height();
    m_searchBarView->setFrame({ 0, -1, box.width(), barHeight });
    m_tableView->setFrame({ 0, barHeight, box.width(), box.height() - 45 });
}

void CVSocialFriendViewController::refreshFriends()
{
    // Centred again on each refresh, since the view's bounds may have changed since viewDidLoad().
    m_hudView->setCenter(view()->bounds().mid());
    m_hudView->setIsActivity(true);
    std::weak_ptr<CVSocialFriendViewController> weak =
        std::static_pointer_cast<CVSocialFriendViewController>(sharedSelf());
    // The response itself is not looked at: on success or failure the sections are rebuilt from
    // what the user manager holds by then. The weak pointer lets the picker be closed while the
    // request is still running. The rebuild has to come before reload(), which reads the new
    // sections.
    m_host->requestSnsFriends(platformName(), [weak](const CVSocialResponseEntity&) {
        if (auto self = weak.lock()) {
            self->filterFriendArray();
            self->m_hudView->setIsActivity(false);
            self->reload();
        }
    });
}

void CVSocialFriendViewController::filterFriendArray()
{
    CVSUserManager& users = CVSUserManager::shareInstance();
    // Replaces the sections as a whole and leaves the table alone, so callers must follow with
    // reload(). Search hits stay valid, because they share ownership of the friends. The sections
    // must be in place before buildIndex(), which reads them without a check.
    m_sections.emplace(
        users.friendsDictionaryWithSnsName(platformName()), users.atFriendsDictionaryWithSnsName(platformName()));
    buildIndex();
}

void CVSocialFriendViewController::searchFriends(const std::string& text)
{
    // An empty text ends the search. A text that matches nobody still counts as a search and shows
    // one section without rows.
    if (text.empty()) {
        m_isSearch = false;
        reload();
        return;
    }
    if (!m_sections || m_sections->sections().empty())
        return;
    m_searchFriendArray = m_sections->search(text);
    m_isSearch = true;
    reload();
}

void CVSocialFriendViewController::close()
{
    m_searchBar->resignFirstResponder();
    if (auto navigation = navigationController())
        navigation->popViewController(true);
}

void CVSocialFriendViewController::reload()
{
    m_tableView->reloadData();
    // The index leads to the letter groups, which are not on screen during a search.
    m_indexView->setHidden(m_isSearch);
}

void CVSocialFriendViewController::buildIndex()
{
    // Walks a copy of the list, because removing a label changes the index view's own list of
    // subviews.
    for (auto& label : std::vector(m_indexView->subviews()))
        label->removeFromSuperview();
    std::vector<std::string> titles = m_sections->indexTitles();
    const double height = m_indexView->bounds().height();
    // Labels are 16 high, or less when they would not fit, and the block is centred. With a height
    // of 400, 10 titles take 160 and start at 120, while 27 titles shrink to about 14.8 each and
    // start at 0. The test for no titles avoids a division by zero.
    const double step = titles.empty() ? 0 : std::min(16.0, height / double(titles.size()));
    double y = (height - step * double(titles.size())) / 2;
    for (const std::string& title : titles) {
        auto label = std::make_shared<ui::Label>(ui::Rect { 0, y, kIndexWidth, step });
        label->setText(title);
        label->setFont(cg::Font::boldSystemFont(11));
        label->setTextColor(ui::Color::fromRGB(0x007AFF));
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setUserInteractionEnabled(true);
        std::weak_ptr<CVSocialFriendViewController> weak =
            std::static_pointer_cast<CVSocialFriendViewController>(sharedSelf());
        label->addGestureRecognizer(ui::TapGestureRecognizer::make([weak, title](ui::GestureRecognizer& tap) {
            auto self = weak.lock();
            // Tested again here although the index is hidden in a search: the table then has a
            // single section, and a section number of the groups would not fit it.
            if (!self || tap.state() != ui::GestureRecognizer::State::Ended || self->m_isSearch)
                return;
            const auto& sections = self->m_sections->sections();
            for (std::size_t i = 0; i < sections.size(); ++i) {
                if (sections[i].title == title) {
                    // Row 0 exists in each section, since a letter group is created by its first
                    // friend and the recent group is added only when there are mentions.
                    self->m_tableView->scrollToRow({ int(i), 0 }, ui::TableView::ScrollPosition::Top, false);
                    return;
                }
            }
        }));
        m_indexView->addSubview(label);
        y += step;
    }
}

int CVSocialFriendViewController::numberOfSections(ui::TableView&)
{
    if (m_isSearch)
        return 1;
    // Zero before the first fill keeps the table from asking numberOfRows() and titleForHeader(),
    // which read m_sections without a check.
    return m_sections ? int(m_sections->sections().size()) : 0;
}

int CVSocialFriendViewController::numberOfRows(ui::TableView&, int section)
{
    if (m_isSearch)
        return int(m_searchFriendArray.size());
    return int(m_sections->sections()[std::size_t(section)].friends.size());
}

std::string CVSocialFriendViewController::titleForHeader(ui::TableView&, int section)
{
    return m_isSearch ? std::string() : m_sections->sections()[std::size_t(section)].title;
}

std::shared_ptr<ui::TableViewCell> CVSocialFriendViewController::cellForRow(
    ui::TableView& table, const ui::IndexPath& indexPath)
{
    auto cell = table.dequeueReusableCell("SocialFriendListCell");
    // The styling is done once, when the cell is made; a reused cell gets only its text and
    // picture replaced below.
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, "SocialFriendListCell");
        cell->textLabel()->setTextColor(ui::Color::fromRGB255(51, 51, 51));
        cell->textLabel()->setFont(cg::Font::systemFont(12));
        cell->imageView()->layer().cornerRadius = 7;
        cell->imageView()->setClipsToBounds(true);
    }
    const auto& person = m_isSearch
        ? m_searchFriendArray[std::size_t(indexPath.row)]
        : m_sections->sections()[std::size_t(indexPath.section)].friends[std::size_t(indexPath.row)];
    cell->textLabel()->setText(person->name);
    auto avatar = std::make_shared<CVImageView>(
        ui::Image::named("CVSocialSDKResourcesNew.bundle/Buttons/CVS_User-Avatar-Placeholder"));
    avatar->setImageURL(net::URL::fromString(person->imageURL));
    // Scaled to 35 by 35, which fits inside the 44 high row.
    cell->imageView()->setImage(CVSocialUIHelper::scaleToSize({ 35, 35 }, avatar->image()));
    return cell;
}

void CVSocialFriendViewController::didSelectRow(ui::TableView&, const ui::IndexPath& indexPath)
{
    // A copy of the pointer, not a reference, so the friend stays alive whatever the delegate does
    // to the lists.
    auto person = m_isSearch
        ? m_searchFriendArray[std::size_t(indexPath.row)]
        : m_sections->sections()[std::size_t(indexPath.section)].friends[std::size_t(indexPath.row)];
    CVSUserManager& users = CVSUserManager::shareInstance();
    // The pick is stored before the delegate is told, so it counts as a mention even when the
    // delegate is already gone. The sections on screen are not rebuilt; the new order shows the
    // next time the picker appears.
    users.setAtFriendsArray(
        CVSocialFriendSections::recentAfterPick(users.atFriendsDictionaryWithSnsName(platformName()), person),
        platformName());
    // The delegate or the pop may drop the last outside reference to this controller; this one
    // keeps it alive to the end of the method.
    auto keep = sharedSelf();
    if (auto delegate = m_cvsDelegate.lock())
        delegate->itemClicked("@" + person->linkName);
    if (auto navigation = navigationController())
        navigation->popViewController(true);
}

void CVSocialFriendViewController::scrollViewDidScroll(ui::ScrollView&)
{
    // Scrolling puts the keyboard away. The test matters because this is called over and over
    // during one scroll.
    if (m_searchBar->isFirstResponder())
        m_searchBar->resignFirstResponder();
}

bool CVSocialFriendViewController::textFieldShouldReturn(ui::TextField& field)
{
    // Searches once more with the field's current text, then hides the keyboard; the hits stay on
    // screen.
    searchFriends(field.text());
    field.resignFirstResponder();
    return true;
}
