#pragma once
// One comment of the dollar-index vote: the fixed avatar, the author's name,
// the time as the service wrote it and the text wrapped over as many lines
// as it needs; the row is the text's height plus 40 points.

#include "platform/foundation/Value.h"
#include "platform/uikit/LayoutBindings.h"
#include "platform/uikit/TableViewCell.h"

#include <memory>
#include <string>

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class M2002USDHistoryTableViewCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "TableCellIdentifier";
    static constexpr const char* kLayoutName = "M2002USDHistoryTableViewCell";
    static constexpr double kContentWidth = 252;
    static constexpr double kContentMaxHeight = 1000;
    static constexpr double kFontSize = 14;
    static constexpr double kFixedHeight = 40;

    // A new cell from the layout; null when it cannot be loaded (logged).
    static std::shared_ptr<M2002USDHistoryTableViewCell> loadFromLayout();
    // The wrapped height of `content` (0 for no text) and the row's height.
    static double getUILabelHeight(const std::string& content);
    static double getCellHeight(const std::string& content) { return getUILabelHeight(content) + kFixedHeight; }

    M2002USDHistoryTableViewCell();
    // Fills the cell from a comment object and sizes it for its text.
    void setComment(const ns::Value& comment);

    const std::shared_ptr<ui::Label>& contentLabel() const { return m_content; }

private:
    void setCellHeight(double contentHeight);

    ui::LayoutBindings m_bindings;
    std::shared_ptr<ui::ImageView> m_userAvatar;
    std::shared_ptr<ui::Label> m_username, m_time, m_content;
};
