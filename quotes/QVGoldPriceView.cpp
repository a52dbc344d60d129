/*
 * Lists the brands and opens the price list of the one tapped. viewDidLoad sets up the table and
 * starts the load; the reply is parsed into m_goldArray, and both the row texts and the tap
 * handling index into that array. The advert is checked again at each appearance, and its result
 * is kept for a tap on the button. The object has to be owned by a shared_ptr, since it hands
 * itself out through shared_from_this.
 */
#include "quotes/QVGoldPriceView.h"

#include "AFLib/AFNetManager.h"
#include "AFLib/AFUtils.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/MainThread.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TableViewCell.h"
#include "quotes/QVGoldPriceList.h"
#include "quotes/QVGoldPriceXmlParser.h"
#include "shell/AppAdvert.h"
#include "shell/AppCorvane.h"

QVGoldPriceView::QVGoldPriceView()
    : AppViewController(kLayoutName)
{
    bindOutlet("goldTableView", m_goldTableView);
    bindOutlet("advertBut", m_advertBut);
    bindAction("backActio:", [this] { backActio(); });
    bindAction("advertButAction:", [this] { advertButAction(); });
}

void QVGoldPriceView::viewDidLoad()
{
    ns::requireMainThread();
    AppViewController::viewDidLoad();
    if (m_goldTableView) {
        ui::Rect frame = m_goldTableView->frame();
        frame.size.height = AFUtils::currentResolution() == 3 ? 504 : 416;
        m_goldTableView->setFrame(frame);
        auto self = std::static_pointer_cast<QVGoldPriceView>(shared_from_this());
        m_goldTableView->setDataSource(self);
        m_goldTableView->setDelegate(self);
    }
    // Loaded here and not in viewWillAppear, so coming back from a price list keeps the brands
    // without a new request.
    initloaddata();
}

void QVGoldPriceView::viewWillAppear(bool animated)
{
    ns::requireMainThread();
    AppViewController::viewWillAppear(animated);
    // Opens the page log that viewWillDisappear closes; both calls have to use the same kPageName.
    AppCorvane::beginLogPageView(kPageName);
    appAdvertCheck();
}

void QVGoldPriceView::viewWillDisappear(bool animated)
{
    ns::requireMainThread();
    AppViewController::viewWillDisappear(animated);
    AppCorvane::endLogPageView(kPageName);
}

std::string QVGoldPriceView::brandListUrl()
{
    return ns::Configuration::shared().string("toolsServer.baseUrl") + "/mob/source/jdbj.asp";
}

void QVGoldPriceView::initloaddata()
{
    ns::requireMainThread();
    appStartAnim();
    // Held weakly, so a pending request does not keep a closed screen alive; its late reply then
    // finds no object and does nothing.
    std::weak_ptr<QVGoldPriceView> weak = std::static_pointer_cast<QVGoldPriceView>(shared_from_this());
    AFNetManager::httpRequestAsync(brandListUrl(), [weak](std::optional<std::string> body, std::optional<ns::Error> error) {
        auto self = weak.lock();
        if (!self)
            return;
        self->appStopAnim();
        if (error)
            return;
        auto parser = QVGoldPriceXmlParser::manager();
        parser->goldPricekindXmlParser(body.value_or(""));
        self->m_goldArray = parser->goldPricekindArray();
        if (self->m_goldTableView)
            self->m_goldTableView->reloadData();
    });
}

void QVGoldPriceView::appAdvertCheck()
{
    ns::requireMainThread();
    m_advertDict = AppAdvert::manager()->advertCheckWithKey(kAdvertKey, m_advertBut.get());
}

void QVGoldPriceView::advertButAction()
{
    ns::requireMainThread();
    showAdvert(m_advertDict);
}

void QVGoldPriceView::backActio()
{
    ns::requireMainThread();
    if (auto* navigation = navigationController())
        navigation->popViewController(true);
}

int QVGoldPriceView::numberOfRows(ui::TableView&, int) { return static_cast<int>(m_goldArray.size()); }

std::shared_ptr<ui::TableViewCell> QVGoldPriceView::cellForRow(ui::TableView& table, const ui::IndexPath& path)
{
    ns::requireMainThread();
    auto cell = table.dequeueReusableCell(kReuseIdentifier);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, kReuseIdentifier);
        // The style is set once for a new cell; only the text below changes when a cell is reused.
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
        cell->textLabel()->setFont(ui::Font::boldSystemFont(20));
        cell->textLabel()->setTextColor(AFUtils::UIColorFromRed(61, 6, 0));
        auto selected = std::make_shared<ui::ImageView>(ui::Rect { 0, 0, 320, kRowHeight });
        selected->setImage(ui::Image::named("cell_selected_bg"));
        cell->setSelectedBackgroundView(selected);
    }
    bool inRange = path.row >= 0 && static_cast<std::size_t>(path.row) < m_goldArray.size();
    cell->textLabel()->setText(inRange ? ns::stringForKey(m_goldArray[static_cast<std::size_t>(path.row)], "name") : "");
    return cell;
}

void QVGoldPriceView::didSelectRow(ui::TableView&, const ui::IndexPath& path)
{
    ns::requireMainThread();
    // Guards the index below: with 5 brands, rows 0 to 4 pass, and row 5 or -1 opens nothing.
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= m_goldArray.size())
        return;
    const ns::Value& brand = m_goldArray[static_cast<std::size_t>(path.row)];
    // Created at the first tap and kept, so later taps reuse the same screen with another brand.
    if (!m_listview)
        m_listview = std::make_shared<QVGoldPriceList>();
    // Has to come before openHeld, because the list reads the id and name in its viewWillAppear.
    m_listview->goldId(ns::stringForKey(brand, "id"), ns::stringForKey(brand, "name"));
    openHeld(m_listview);
}
