#pragma once
// A leaderboard row: the rank (a medal for the first three), the fixed
// avatar, the player's name and the score of the period shown, on the row
// background. 54 points high.

#include "platform/foundation/Value.h"
#include "platform/uikit/LayoutBindings.h"
#include "platform/uikit/TableViewCell.h"

#include <memory>
#include <string>

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class M2001RankingViewCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "RankingTableCellIdentifier";
    static constexpr const char* kLayoutName = "M2001RankingViewCell";
    static constexpr double kHeight = 54;

    // A new cell from the layout, fitted to the phone; null when it cannot
    // be loaded (logged).
    static std::shared_ptr<M2001RankingViewCell> m2001RankingCell();
    static const char* m2001RankingCellIdentifier() { return kReuseIdentifier; }

    M2001RankingViewCell();
    // Shows the row at 0-based `rank` with the score under "score_<category>".
    void setRow(const ns::Value& row, int rank, const std::string& category);

private:
    void awakeFromLayout();

    ui::LayoutBindings m_bindings;
    std::shared_ptr<ui::ImageView> m_background, m_userAvatar, m_levelTitle;
    std::shared_ptr<ui::Label> m_username, m_winRate, m_rankingLabel;
};
