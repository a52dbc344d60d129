/*
 * Shows two fixed tools and opens the chosen one. Each tool has a section to itself, so cellForRow
 * and didSelectRow look only at the section: 0 is the calculator, anything else the converter. The
 * two screens come from different places, the registry and the account screens, but are opened by
 * one shared call.
 */
#include "shell/QVToolsView.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TableViewCell.h"
#include "shell/AccountScreens.h"
#include "shell/AppServices.h"
#include "shell/AppViewController.h"
#include "shell/ScreenRegistry.h"

namespace {

constexpr const char* kCellIdentifier = "toolsIdentifier";

}  // namespace

QVToolsView::QVToolsView()
    : ui::ViewController("QVToolsView")
{
    bindOutlet("tableView", m_tableView);
    bindAction("backBtn:", std::function<void()>([this] { backBtn(); }));
}

void QVToolsView::viewDidLoad()
{
    ns::requireMainThread();
    ui::ViewController::viewDidLoad();
    if (!m_tableView)
        return;
    // Cast to this class first, since the data source and delegate are sibling bases of the view
    // controller. The screen must already be owned by a shared_ptr here.
    auto self = std::static_pointer_cast<QVToolsView>(shared_from_this());
    m_tableView->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    m_tableView->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
}

std::shared_ptr<ui::TableViewCell> QVToolsView::cellForRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    ns::requireMainThread();
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, kCellIdentifier);
    // Image and text are both set at every call, so a reused cell can safely change from one tool
    // to the other.
    bool calculator = indexPath.section == 0;
    cell->imageView()->setImage(ui::Image::named(calculator ? "invest_consume" : "exchange_rate"));
    cell->textLabel()->setText(calculator ? "投资消费" : "汇率换算");
    return cell;
}

void QVToolsView::didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    ns::requireMainThread();
    // Stays null when the converter is chosen but no account screens are set; openFrom is still
    // called, with a label for the tool.
    std::shared_ptr<ui::ViewController> screen;
    // The calculator page lives with the web pages, a layer above.
    if (indexPath.section == 0)
        screen = ScreenRegistry::shared().make("QVInvestAndConsumeView");
    else if (auto screens = AppServices::shared().accountScreens())
        screen = screens->converterScreen();
    // The static helper is used because this screen derives from ui::ViewController directly and
    // has no open method from AppViewController.
    AppViewController::openFrom(*this, std::move(screen), "the tool");
    table.deselectRow(indexPath, true);
}

void QVToolsView::backBtn()
{
    ns::requireMainThread();
    if (auto nav = navigationController())
        nav->popViewController(true);
}
