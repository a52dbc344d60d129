/*
 * Shows the notification status in a table that has the screen itself as data source and delegate,
 * with a button to the account page or the login. viewDidLoad connects the table and reloads it,
 * and the table then asks the screen for its cell and heights. The login state is read at each
 * appearance for the button's title and again at the press, so a login made in between is
 * followed.
 */
#include "community/settings/M0002Setting.h"

#include "AFLib/AFUtils.h"
#include "community/account/M0001AccountView.h"
#include "community/account/M0001MainView.h"
#include "community/settings/M0002SettingCell.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/NavigationController.h"
#include "shell/AccountSession.h"
#include "shell/AppViewController.h"

M0002Setting::M0002Setting(std::string layoutName) : ui::ViewController(std::move(layoutName))
{
    bindOutlet("accountBut", m_accountBut);
    bindOutlet("listTableView", m_listTableView);
    bindAction("backActio:", [this] {
        if (auto* navigation = navigationController())
            navigation->popViewController(true);
    });
    bindAction("accountButAction:", [this] { accountButAction(); });
}

void M0002Setting::viewDidLoad()
{
    view()->setBackgroundColor(AFUtils::UIColorFromRed(240, 240, 240));
    if (!m_listTableView)
        return;
    auto self = sharedSelf();
    // These pointers share ownership with self but point to the data source and delegate parts of
    // this object, which lie at their own addresses because of the multiple inheritance.
    m_listTableView->setDataSource(std::shared_ptr<ui::TableViewDataSource>(self, static_cast<ui::TableViewDataSource*>(this)));
    m_listTableView->setDelegate(std::shared_ptr<ui::TableViewDelegate>(self, static_cast<ui::TableViewDelegate*>(this)));
    m_listTableView->setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    auto footer = std::make_shared<ui::View>();
    footer->setBackgroundColor(ui::Color::clear());
    m_listTableView->setTableFooterView(footer);
    m_listTableView->reloadData();
}

void M0002Setting::viewWillAppear(bool)
{
    if (m_accountBut)
        m_accountBut->setTitle(AccountSession::isLoggedIn() ? "我" : "账号");
}

std::shared_ptr<ui::TableViewCell> M0002Setting::cellForRow(ui::TableView& table, const ui::IndexPath&)
{
    // The result is null both when no cell waits for reuse and when the waiting one has another
    // type; either way a new cell is loaded.
    auto cell = std::dynamic_pointer_cast<M0002SettingCell>(table.dequeueReusableCell(M0002SettingCell::kReuseIdentifier));
    if (!cell) {
        cell = M0002SettingCell::load();
        // The fixed texts are set once for a new cell, while initData below runs for reused ones
        // too, which refreshes their status.
        cell->initCell();
    }
    cell->initData({ { "name", "接受新消息通知" } });
    return cell;
}

std::optional<double> M0002Setting::heightForRow(ui::TableView&, const ui::IndexPath& path)
{
    // Section 1 has no rows, so 140 is the one height that sizes a cell.
    return path.section == 0 ? 140 : 0;
}

// The button's target is ours to choose: the account page of the logged-in
// community user, else the login that returns here.
void M0002Setting::accountButAction()
{
    std::shared_ptr<ui::ViewController> next;
    if (AccountSession::isLoggedIn())
        next = std::make_shared<M0001AccountView>();
    else {
        auto login = std::make_shared<M0001MainView>();
        login->setReturnFlag("1");
        next = login;
    }
    AppViewController::openFrom(*this, next, "the account page");
}
