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

#include <algorithm>
#include <utility>

namespace {

constexpr const char* kCellIdentifier = "toolsIdentifier";

enum Section { kCalculator, kConverter, kBinaryOption };

QVToolsView::ScreenFactory& calculatorFactory()
{
    static QVToolsView::ScreenFactory factory;
    return factory;
}

QVToolsView::ScreenFactory& binaryOptionFactory()
{
    static QVToolsView::ScreenFactory factory;
    return factory;
}

}  // namespace

QVToolsView::QVToolsView()
    : ui::ViewController("QVToolsView")
{
    bindOutlet("tableView", m_tableView);
    bindAction("backBtn:", std::function<void()>([this] { backBtn(); }));
}

void QVToolsView::setCalculatorFactory(ScreenFactory factory) { calculatorFactory() = std::move(factory); }

void QVToolsView::setBinaryOptionFactory(ScreenFactory factory) { binaryOptionFactory() = std::move(factory); }

void QVToolsView::viewDidLoad()
{
    ns::requireMainThread();
    ui::ViewController::viewDidLoad();
    if (!m_tableView)
        return;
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
    static const std::pair<const char*, const char*> rows[] = { { "invest_consume", "投资消费" },
        { "exchange_rate", "汇率换算" }, { "m2005icon", "二元期权" } };
    const auto& [image, title] = rows[std::clamp(indexPath.section, 0, 2)];
    cell->imageView()->setImage(ui::Image::named(image));
    cell->textLabel()->setText(title);
    return cell;
}

void QVToolsView::didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    ns::requireMainThread();
    std::shared_ptr<ui::ViewController> screen;
    if (indexPath.section == kCalculator || indexPath.section == kBinaryOption) {
        const ScreenFactory& make = indexPath.section == kCalculator ? calculatorFactory() : binaryOptionFactory();
        if (make)
            screen = make();
    } else if (auto screens = AppServices::shared().accountScreens()) {
        screen = screens->converterScreen();
    }
    if (!screen)
        ns::log("QVToolsView: the screen is not available");
    else if (auto nav = navigationController())
        nav->pushViewController(std::move(screen), true);
    table.deselectRow(indexPath, true);
}

void QVToolsView::backBtn()
{
    ns::requireMainThread();
    if (auto nav = navigationController())
        nav->popViewController(true);
}
