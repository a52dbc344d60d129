/*
 * Builds one leaderboard row from its layout and fills it for a given entry. The factory
 * constructs the cell, whose constructor registers the outlets, lets the loader fill them and then
 * runs the one-time styling. setRow afterwards changes just what differs between rows, so a reused
 * cell keeps its background, avatar and shifted score label.
 */
#include "community/game/M2001RankingViewCell.h"

#include "AFLib/AFUtils.h"
#include "community/game/M2001Board.h"
#include "platform/uikit/CellLayoutLoader.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

std::shared_ptr<M2001RankingViewCell> M2001RankingViewCell::m2001RankingCell()
{
    auto cell = std::make_shared<M2001RankingViewCell>();
    // A failed load must return here, because awakeFromLayout uses the outlets without checking
    // them.
    if (!ui::CellLayoutLoader::fill(*cell, kLayoutName, cell->m_bindings))
        return nullptr;
    cell->awakeFromLayout();
    return cell;
}

M2001RankingViewCell::M2001RankingViewCell()
    : ui::TableViewCell(Style::Default, kReuseIdentifier)
{
    m_bindings.bindOutlet("background", m_background);
    m_bindings.bindOutlet("userAvatar", m_userAvatar);
    m_bindings.bindOutlet("username", m_username);
    m_bindings.bindOutlet("winRate", m_winRate);
    m_bindings.bindOutlet("levelTitle", m_levelTitle);
    m_bindings.bindOutlet("rankingLabel", m_rankingLabel);
}

void M2001RankingViewCell::awakeFromLayout()
{
    setBackgroundColor(cg::Color::clear());
    contentView()->setBackgroundColor(cg::Color::clear());
    // The 3.5-inch phone's leaderboard is 24 points narrower.
    if (AFUtils::currentResolution() != 3) {
        // The shift is relative to the layout's position, so running this twice on one cell would
        // move the label 40 points.
        ui::Rect frame = m_winRate->frame();
        frame.origin.x -= 20;
        m_winRate->setFrame(frame);
    }
    m_background->setImage(ui::Image::named("m2001_ranking_txtbg"));
    m_userAvatar->setImage(ui::Image::named("m2002_useravatar"));
}

void M2001RankingViewCell::setRow(const ns::Value& row, int rank, const std::string& category)
{
    // Rank 2 shows "m2001_title3" and no number; rank 3 shows "m2001_title4" and the number 4.
    // Both branches set both views, since a reused cell still holds its previous row.
    if (rank < 3) {
        m_levelTitle->setImage(ui::Image::named("m2001_title" + std::to_string(rank + 1)));
        m_rankingLabel->setText("");
    } else {
        m_levelTitle->setImage(ui::Image::named("m2001_title4"));
        m_rankingLabel->setText(std::to_string(rank + 1));
    }
    m_username->setText(M2001Board::textOf(row, "user_name"));
    m_winRate->setText(M2001Board::textOf(row, ("score_" + category).c_str()) + "积分");
}
