/*
 * Shows the platforms that can be shared to and acts on a tap. The list keeps names only; a row's
 * title and icon are looked up from the host each time its cell is filled. A tap hands the name to
 * the host's click handler or, in direct mode, gathers text, image and link from the current
 * record with the default data as fallback and posts them through the host.
 */
#include "social/CVSShareListController.h"

#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TableViewCell.h"
#include "social/CVSDataManager.h"
#include "social/CVSocialData.h"
#include "social/CVSocialUIHelper.h"

CVSShareListController::CVSShareListController(std::shared_ptr<CVSShareScreenHost> host)
    : ui::ViewController("CVSShareListController")
    , m_host(std::move(host))
{
    bindOutlet("tableView", m_tableView);
    std::vector<std::string> configured = m_host->configuredPlatformNames();
    setAllSnsArray(CVSocialPlatformNames(configured.begin(), configured.end()));
}

void CVSShareListController::setAllSnsArray(CVSocialPlatformNames names)
{
    m_allSnsArray.clear();
    // Used for single names and grouped ones alike, so groups are flattened in place. For "a",
    // then the group "b" and "c" with "c" hidden, then "a" again, the list becomes a, b, a:
    // repeats are kept.
    auto keep = [&](const std::string& name) {
        if (auto row = m_host->platform(name); row && !row->isHidden)
            m_allSnsArray.push_back(name);
    };
    for (const CVSocialPlatformNameEntry& entry : names) {
        if (const auto* name = std::get_if<std::string>(&entry))
            keep(*name);
        else
            for (const std::string& grouped : std::get<std::vector<std::string>>(entry))
                keep(grouped);
    }
    // Names can be set while there is no table; viewDidLoad reloads it later, so nothing is lost.
    if (m_tableView)
        m_tableView->reloadData();
}

void CVSShareListController::viewDidLoad()
{
    setTitle(CVSShareScreenHost::text("shareList_title", "分享至"));
    auto self = std::static_pointer_cast<CVSShareListController>(sharedSelf());
    m_tableView->setDataSource(self);
    m_tableView->setDelegate(self);
    m_tableView->setBackgroundColor(ui::Color::clear());
    m_tableView->reloadData();
    m_host->addCloseButton(*this);
    if (auto navigation = navigationController())
        CVSocialUIHelper::customNavBar(*navigation->navigationBar(), m_host->socialTheme());
}

void CVSShareListController::viewWillAppear(bool)
{
    ui::Rect bounds = m_host->boundsForiPad();
    // A panel of no size would hide the list: the usual one instead.
    if (bounds.width() <= 0 || bounds.height() <= 0)
        bounds = { 0, 0, 533, 545 };
    CVSocialUIHelper::setTabletPanelBounds(*this, bounds);
}

bool CVSShareListController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const
{
    return m_host->shouldAutorotateToInterfaceOrientation(int(orientation));
}

void CVSShareListController::didRotateFromInterfaceOrientation(ui::InterfaceOrientation)
{
    if (auto navigation = navigationController())
        CVSocialUIHelper::customNavBar(*navigation->navigationBar(), m_host->socialTheme());
}

int CVSShareListController::numberOfRows(ui::TableView&, int) { return int(m_allSnsArray.size()); }

std::shared_ptr<ui::View> CVSShareListController::viewForHeader(ui::TableView&, int)
{
    auto header = std::make_shared<ui::View>(ui::Rect { 0, 0, 50, 40 });
    header->setBackgroundColor(ui::Color::clear());
    return header;
}

std::shared_ptr<ui::TableViewCell> CVSShareListController::cellForRow(
    ui::TableView& table, const ui::IndexPath& indexPath)
{
    auto cell = table.dequeueReusableCell("CVSocialListCell");
    // The background and the host's cell hook belong to a cell's creation. A reused cell already
    // has both, so the hook runs once per cell made and not once per row shown, and backgrounds do
    // not pile up.
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Value1, "CVSocialListCell");
        auto background = std::make_shared<ui::ImageView>(ui::Rect { 0, 0, table.bounds().width(), 45 });
        background->setImage(ui::Image::named("CVSocialSDKResourcesNew.bundle/Buttons/CVS_comment_view_cell_white"));
        cell->insertSubview(background, 0);
        m_host->runTableViewCellConfig(*cell);
    }
    auto row = m_host->platform(m_allSnsArray[std::size_t(indexPath.row)]);
    if (!row)
        return cell;
    cell->textLabel()->setText(row->displayName);
    // The icon's square fills the middle of its 80-point cell: drawn at 40
    // points it shows as the list's 22-point icon.
    cell->imageView()->setImage(CVSocialUIHelper::scaleToSize({ 40, 40 }, ui::Image::named(row->bigImageName)));
    return cell;
}

void CVSShareListController::didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    table.deselectRow(indexPath, true);
    // Held as a copy, so the name stays valid even if a handler replaces the list while it runs.
    const std::string name = m_allSnsArray[std::size_t(indexPath.row)];
    if (!m_host->isDirectShareInIconActionSheet()) {
        m_host->runClickHandler(name, *this);
        return;
    }
    CVSShareContent content;
    CVSDataManager* manager = CVSDataManager::currentDataManager();
    auto bar = manager ? manager->barEntity() : nullptr;
    CVSocialData& data = CVSocialData::defaultData();
    // Text, image and link each fall back on their own, so one post can mix the bar's text for
    // this platform with the default data's image. For the text only a missing value falls back:
    // an empty string set on the bar is kept.
    content.content = bar ? bar->shareTextFor(name) : std::nullopt;
    if (!content.content)
        content.content = data.shareText();
    content.image = bar ? bar->shareImageFor(name) : CVSocialImage();
    if (!hasImage(content.image))
        content.image = data.shareImage();
    auto resource = bar ? bar->urlResourceFor(name) : nullptr;
    // Type 0 counts as no resource, both for the bar's own and for the default one, so a link
    // reaches the post only with a real type.
    if (!resource || resource->resourceType() == 0)
        resource = data.urlResource();
    if (resource && resource->resourceType() != 0)
        content.urlResource = resource;
    // The completion captures the host and not this screen: the answer may come after the list has
    // closed, and the captured pointer keeps the host alive until then.
    std::shared_ptr<CVSShareScreenHost> host = m_host;
    m_host->postSnsWithDictionary(name, std::move(content), *this,
        [host](const CVSocialResponseEntity& response) { host->didFinishGetCVSocialData(response); });
}
