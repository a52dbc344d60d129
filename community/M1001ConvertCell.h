#pragma once
// One converter row: the currency's flag, code and name, and its amount
// field. Typing sets the shared CNY base and tells the other rows, which
// show the amount worth that base; the row typed in keeps its text.

#include "platform/foundation/Value.h"
#include "platform/uikit/LayoutBindings.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/TextField.h"

#include <memory>
#include <string>

namespace ns {
struct Notification;
}
namespace ui {
class ImageView;
class Label;
}

class M1001ConvertCell : public ui::TableViewCell, public ui::TextFieldDelegate {
public:
    static constexpr const char* kReuseIdentifier = "M1001ConvertCellIdentifier";
    static constexpr const char* kLayoutName = "M1001ConvertCell";

    // A new cell from the layout, after initCell; null when it cannot be loaded (logged).
    static std::shared_ptr<M1001ConvertCell> loadFromLayout();

    M1001ConvertCell();
    ~M1001ConvertCell() override;

    void initCell();
    void initWithDict(const ns::Value& row);
    void refreshData();

    bool shouldChangeCharacters(ui::TextField&, ui::TextRange range, const std::string& replacement) override;
    bool textFieldShouldReturn(ui::TextField& field) override;

    const std::shared_ptr<ui::TextField>& money() const { return m_money; }
    const std::shared_ptr<ui::Label>& moneyInfo() const { return m_moneyInfo; }
    const std::shared_ptr<ui::ImageView>& bannerImageView() const { return m_bannerImageView; }

private:
    void textFieldTextDidChange();

    ui::LayoutBindings m_bindings;
    ns::Value m_myDict;
    std::string m_code;
    std::shared_ptr<ui::ImageView> m_bannerImageView;
    std::shared_ptr<ui::Label> m_moneyInfo;
    std::shared_ptr<ui::TextField> m_money;
};
