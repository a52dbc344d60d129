#pragma once
// A row of the feedback menu, from the layout "QVFeedCell": icon, title and
// the hotline number or mail address below it; other rows get a pen icon.

#include "platform/foundation/ValueFwd.h"
#include "platform/uikit/LayoutBindings.h"
#include "platform/uikit/TableViewCell.h"

#include <memory>

namespace ui {
class ImageView;
class Label;
}

class QVFeedCell : public ui::TableViewCell {
public:
    static std::shared_ptr<QVFeedCell> loadFromLayout(const std::string& reuseIdentifier);

    explicit QVFeedCell(const std::string& reuseIdentifier);
    void initData(const ns::Value& row);

    const std::shared_ptr<ui::Label>& number() const { return m_number; }

private:
    ui::LayoutBindings m_bindings;
    std::shared_ptr<ui::ImageView> m_imageName;
    std::shared_ptr<ui::Label> m_name;
    std::shared_ptr<ui::Label> m_number;
    std::shared_ptr<ui::ImageView> m_writeIcon;
};
