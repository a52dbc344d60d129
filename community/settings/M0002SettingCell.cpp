/*
 * Fills the notification-status row in two stages. initCell sets what stays the same for the
 * cell's life, the selection style and the instructions; initData sets the name and reads the push
 * registration again, so it can be repeated on a reused cell.
 */
#include "community/settings/M0002SettingCell.h"

#include "platform/foundation/Configuration.h"
#include "platform/foundation/Format.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/CellLayoutLoader.h"
#include "platform/uikit/Label.h"

M0002SettingCell::M0002SettingCell() : ui::TableViewCell(Style::Default, kReuseIdentifier)
{
    m_bindings.bindOutlet("item_name", m_itemName);
    m_bindings.bindOutlet("item_status", m_itemStatus);
    m_bindings.bindOutlet("item_detail", m_itemDetail);
}

std::shared_ptr<M0002SettingCell> M0002SettingCell::load()
{
    auto cell = std::make_shared<M0002SettingCell>();
    ui::CellLayoutLoader::fill(*cell, "M0002SettingCell", cell->m_bindings);
    return cell;
}

void M0002SettingCell::initCell()
{
    setSelectionStyle(SelectionStyle::None);
    if (!m_itemDetail)
        return;
    // Zero lifts the line limit, so the long instruction wraps instead of being cut.
    m_itemDetail->setNumberOfLines(0);
    std::string name = ns::Configuration::shared().string("app.displayName");
    // The text names the app twice, and each %@ takes its own argument.
    m_itemDetail->setText(ns::format("如果你要关闭或开启%@的新消息通知, 请在iPhone的\"设置\"-\"通知中心\"功能中, "
                                     "找到应用程序\"%@\"更改. 通知全关闭状态: 提醒样式-无, 应用程序图标标记-关闭, 声音-关闭.",
                                     name, name));
}

void M0002SettingCell::initData(const ns::Value& row)
{
    if (m_itemName)
        m_itemName->setText(row.value("name", std::string()));
    statusRefresh();
}

void M0002SettingCell::statusRefresh()
{
    if (m_itemStatus)
        m_itemStatus->setText(ui::Application::shared().isRegisteredForRemoteNotifications() ? "已开启" : "已关闭");
}
