#pragma once
// A row of the account page: a key's name and the user's value for it,
// from the layout "M0001UserCell". "name" shows "名字" and the stored
// record's name (read afresh every time); "password" shows "密码" and
// nothing; other keys leave the row as it is.

#include "platform/uikit/LayoutBindings.h"
#include "platform/uikit/TableViewCell.h"

#include <memory>
#include <string>

namespace ui {
class Label;
}

class M0001UserCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "K_M0001UserCellIdentifier";

    M0001UserCell();
    // A new row from the layout; a plain row when the layout cannot be loaded.
    static std::shared_ptr<M0001UserCell> load();

    void initDataWithKey(const std::string& key);
    const std::shared_ptr<ui::Label>& keyValue() const { return m_keyValue; }

private:
    ui::LayoutBindings m_bindings;
    std::shared_ptr<ui::Label> m_keyName;
    std::shared_ptr<ui::Label> m_keyValue;
};
