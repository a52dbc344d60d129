#pragma once
// A comment row built in code rather than from a layout: the fixed avatar,
// the author's name and the time each as wide as their text, and the text
// below the name wrapped to the cell's width, all in white on the comment
// background. The cell keeps its height; the layout-built
// M2001CommentTableViewCell is the one that grows with its text.

#include "community/game/M2001CommentModel.h"
#include "platform/uikit/TableViewCell.h"

#include <memory>
#include <string>

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class M2001CommentCell : public ui::TableViewCell {
public:
    static constexpr double kMargin = 15;
    static constexpr double kAvatarSize = 30;
    static constexpr double kNameFontSize = 14;
    static constexpr double kFontSize = 12;

    explicit M2001CommentCell(std::string reuseIdentifier = {});

    void setM2001CommentModel(const M2001CommentModel& model);
    const M2001CommentModel& m2001CommentModel() const { return m_model; }
    // The model's texts into the labels.
    void settingData();
    // The labels sized to their texts and placed by the avatar.
    void settingSubviewFrame();

    const std::shared_ptr<ui::ImageView>& userAvatar() const { return m_userAvatar; }
    const std::shared_ptr<ui::Label>& username() const { return m_username; }
    const std::shared_ptr<ui::Label>& time() const { return m_time; }
    const std::shared_ptr<ui::Label>& content() const { return m_content; }

private:
    M2001CommentModel m_model;
    std::shared_ptr<ui::ImageView> m_background, m_userAvatar;
    std::shared_ptr<ui::Label> m_username, m_time, m_content;
};
