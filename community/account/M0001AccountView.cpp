/*
 * Shows a three-section table and turns taps on its rows into edit screens or a logout.
 * viewDidLoad hooks this object up as the table's data source and delegate, and viewWillAppear
 * fills m_sections and reloads, after which the table asks back for rows, cells and heights. The
 * section and row numbers are fixed positions, so m_sections, cellForRow, heightForRow and
 * didSelectRow have to change together. Logout runs from the tapped row through the action sheet
 * to logoutAction.
 */
#include "community/account/M0001AccountView.h"

#include "AFLib/AFUtils.h"
#include "community/account/M0001MainView.h"
#include "community/account/M0001ModifyNameView.h"
#include "community/account/M0001ModifyPasswordView.h"
#include "community/account/M0001UserAvatarCell.h"
#include "community/account/M0001UserCell.h"
#include "platform/foundation/MainThread.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TableViewCell.h"
#include "shell/AccountSession.h"
#include "shell/AppViewController.h"

namespace {

constexpr const char* kLogoutIdentifier = "K_M1001LogoutCellIdentifier";

}  // namespace

M0001AccountView::M0001AccountView(std::string layoutName) : ui::ViewController(std::move(layoutName))
{
    bindOutlet("listTableView", m_listTableView);
    bindAction("backAction:", [this] {
        if (auto* navigation = navigationController())
            navigation->popViewController(true);
    });
    bindAction("accountAction:", [this] { accountAction(); });
}

void M0001AccountView::viewDidLoad()
{
    view()->setBackgroundColor(AFUtils::UIColorFromRed(240, 240, 240));
    if (!m_listTableView)
        return;
    // Aliasing shared_ptrs: each one shares ownership with this screen but points at the matching
    // base-class part of it, so no second owner with its own count is created.
    auto self = sharedSelf();
    m_listTableView->setDataSource(std::shared_ptr<ui::TableViewDataSource>(self, static_cast<ui::TableViewDataSource*>(this)));
    m_listTableView->setDelegate(std::shared_ptr<ui::TableViewDelegate>(self, static_cast<ui::TableViewDelegate*>(this)));
}

void M0001AccountView::viewWillAppear(bool)
{
    view()->setBackgroundColor(AFUtils::UIColorFromRed(239, 239, 244));
    // The strings are the keys cellForRow passes to M0001UserCell. Until this has run,
    // numberOfRows answers 0 for each of the three sections.
    m_sections = { { "avatar", "name" }, { "password" }, { "logout" } };
    if (!m_listTableView)
        return;
    auto footer = std::make_shared<ui::View>();
    footer->setBackgroundColor(ui::Color::clear());
    m_listTableView->setTableFooterView(footer);
    m_listTableView->reloadData();
}

int M0001AccountView::numberOfRows(ui::TableView&, int section)
{
    // Checks for a negative section before the cast to size_t, which would turn -1 into a huge
    // index.
    return section >= 0 && std::size_t(section) < m_sections.size() ? int(m_sections[std::size_t(section)].size()) : 0;
}

std::shared_ptr<ui::TableViewCell> M0001AccountView::cellForRow(ui::TableView& table, const ui::IndexPath& path)
{
    if (path.section == 0 && path.row == 0) {
        if (auto cell = table.dequeueReusableCell(M0001UserAvatarCell::kReuseIdentifier))
            return cell;
        return M0001UserAvatarCell::load();
    }
    // This must come before the general case below, which would otherwise hand the "logout" key to
    // an M0001UserCell. Text and colours are set only on a new cell, since a reused one already
    // carries them.
    if (path.section == 2) {
        auto cell = table.dequeueReusableCell(kLogoutIdentifier);
        if (!cell) {
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, kLogoutIdentifier);
            cell->setBackgroundColor(ui::Color::white());
            cell->textLabel()->setText("退出登录");
            cell->textLabel()->setTextColor(ui::Color::black());
            cell->textLabel()->setTextAlignment(cg::TextAlignment::Center);
        }
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<M0001UserCell>(table.dequeueReusableCell(M0001UserCell::kReuseIdentifier));
    if (!cell)
        cell = M0001UserCell::load();
    // Runs for reused cells too, because a reused cell may last have shown the other key: section
    // 0 row 1 gives "name", section 1 row 0 gives "password".
    cell->initDataWithKey(m_sections[std::size_t(path.section)][std::size_t(path.row)]);
    return cell;
}

std::optional<double> M0001AccountView::heightForRow(ui::TableView&, const ui::IndexPath& path)
{
    return path.section == 0 && path.row == 0 ? 72 : 44;
}

void M0001AccountView::didSelectRow(ui::TableView& table, const ui::IndexPath& path)
{
    // The avatar row (section 0, row 0) matches no branch below, so a tap on it is only
    // deselected.
    table.deselectRow(path, true);
    if (path.section == 0 && path.row == 1)
        presentViewController(std::make_shared<M0001ModifyNameView>(), true);
    else if (path.section == 1)
        presentViewController(std::make_shared<M0001ModifyPasswordView>(), true);
    else if (path.section == 2)
        showUIActionSheet();
}

void M0001AccountView::showUIActionSheet()
{
    auto self = std::shared_ptr<ui::ActionSheetDelegate>(sharedSelf(), static_cast<ui::ActionSheetDelegate*>(this));
    std::make_shared<ui::ActionSheet>("是否要退出登录?", self, "取消", "退出登录")->show();
}

void M0001AccountView::actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex)
{
    // Compares with the sheet's own destructive index rather than a fixed number, so cancelling
    // does nothing.
    if (buttonIndex == sheet.destructiveButtonIndex())
        logoutAction();
}

void M0001AccountView::logoutAction()
{
    // The session is cleared before the pop and regardless of whether there is a navigation
    // controller.
    AccountSession::logout();
    if (auto* navigation = navigationController())
        navigation->popViewController(true);
}

void M0001AccountView::accountAction()
{
    ns::requireMainThread();
    AppViewController::openFrom(*this, std::make_shared<M0001MainView>(), "the login");
}
