/*
 * Builds an account row from its layout and fills it by key. load() has to come first, because the
 * labels exist only once the loader has served the outlets registered in the constructor.
 */
#include "community/account/M0001UserCell.h"

#include "AFLib/MUserData.h"
#include "platform/uikit/CellLayoutLoader.h"
#include "platform/uikit/Label.h"

M0001UserCell::M0001UserCell() : ui::TableViewCell(Style::Default, kReuseIdentifier)
{
    m_bindings.bindOutlet("keyName", m_keyName);
    m_bindings.bindOutlet("keyValue", m_keyValue);
}

std::shared_ptr<M0001UserCell> M0001UserCell::load()
{
    auto cell = std::make_shared<M0001UserCell>();
    ui::CellLayoutLoader::fill(*cell, "M0001UserCell", cell->m_bindings);
    return cell;
}

void M0001UserCell::initDataWithKey(const std::string& key)
{
    // A row whose layout was not loaded has no labels, so it stays plain instead of dereferencing
    // null.
    if (!m_keyName || !m_keyValue)
        return;
    if (key == "name") {
        m_keyName->setText("名字");
        m_keyValue->setText(MUserData::manager()->userName().value_or(""));
    } else if (key == "password") {
        m_keyName->setText("密码");
        m_keyValue->setText("");
    }
}
