#pragma once
// A row of the game's public discussion or of a player's message board: the
// fixed avatar, the author's name, the time and the text in white on the
// comment background, the text wrapped over as many lines as it needs. The
// row is the text's height plus 40 points.

#include "community/game/M2001CommentModel.h"
#include "platform/uikit/LayoutBindings.h"
#include "platform/uikit/TableViewCell.h"

#include <memory>
#include <string>

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class M2001CommentTableViewCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "commentCellIdentifier";
    static constexpr const char* kLayoutName = "M2001CommentTableViewCell";
    static constexpr double kFontSize = 12;
    static constexpr double kContentMaxHeight = 1000;
    static constexpr double kFixedHeight = 40;

    // A new cell from the layout, fitted to the phone; null when it cannot
    // be loaded (logged).
    static std::shared_ptr<M2001CommentTableViewCell> m2001CommentCell();
    static const char* m2001CommentCellIdentifier() { return kReuseIdentifier; }
    // The text's width: 212 points, 140 on the 3.5-inch phone.
    static double contentWidth();
    // The wrapped height of `content` and the row's height for it.
    static double getUILabelHeight(const std::string& content);
    static double getCellHeight(const std::string& content) { return getUILabelHeight(content) + kFixedHeight; }

    M2001CommentTableViewCell();
    void setM2001CommentModel(const M2001CommentModel& model);
    const M2001CommentModel& m2001CommentModel() const { return m_model; }

private:
    void awakeFromLayout();
    void setCellHeight(const std::string& content);

    ui::LayoutBindings m_bindings;
    M2001CommentModel m_model;
    std::shared_ptr<ui::ImageView> m_background, m_userAvatar;
    std::shared_ptr<ui::Label> m_username, m_time, m_content;
};
