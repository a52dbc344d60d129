#pragma once
// One live-flash item in the list: the clock time on a vertical time line
// with the item's type icon (data release, commentary, news), and the
// headline; an economic data release ("118") adds its previous, forecast
// and actual values, its impact ("影响较小" on grey, or "利多:" on red and
// "利空:" on green), importance stars and the country's flag. Items of
// level 2 and above are drawn in red.
//
// The row's views come from the layout "M1005Cell". A cell is reused for
// other items: setItem sets every view the item decides, so nothing of a
// previous item stays. Main thread only.

#include "platform/foundation/ValueFwd.h"
#include "platform/uikit/LayoutBindings.h"
#include "platform/uikit/TableViewCell.h"

#include <memory>
#include <string>
#include <string_view>

namespace ui {
class ImageView;
class Label;
class TableView;
}

class M1005Cell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "M1005CellIdentifier";
    static constexpr const char* kLayoutName = "M1005Cell";
    static constexpr const char* kTypeDataRelease = "118";
    static constexpr const char* kTypeCommentary = "119";
    static constexpr double kTitleWidth = 246;
    static constexpr double kDataReleaseHeight = 44;

    // A new cell from the layout, after initCell; null when the layout
    // cannot be loaded (logged).
    static std::shared_ptr<M1005Cell> loadFromLayout();

    M1005Cell();

    // The title wraps over as many lines as it needs.
    void initCell();
    void setItem(const ns::Value& item);
    // The title in grey: the user has opened the item's article.
    void readed();

    // The row height of an item: its title's height, 24 points, and 44 for
    // a data release.
    static double cellHeight(const ns::Value& item);
    // The title's height in the 16-point font within 246 points, plus 2.
    static double uiLabelHeight(std::string_view text);
    // An impact label's width for its text in the 10-point font, plus 4.
    static double upDownWidth(std::string_view text);

    const std::shared_ptr<ui::Label>& timeLabel() const { return m_timeLabel; }
    const std::shared_ptr<ui::Label>& newsTitleLabel() const { return m_newsTitleLabel; }
    const std::shared_ptr<ui::ImageView>& leftTypeImage() const { return m_leftTypeImage; }
    const std::shared_ptr<ui::View>& calendarUIView() const { return m_calendarUIView; }
    const std::shared_ptr<ui::Label>& calendarPreviousLab() const { return m_calendarPreviousLab; }
    const std::shared_ptr<ui::Label>& calendarForecasevaLab() const { return m_calendarForecasevaLab; }
    const std::shared_ptr<ui::Label>& calendarCurrentLab() const { return m_calendarCurrentLab; }
    const std::shared_ptr<ui::Label>& calendarUpLab() const { return m_calendarUpLab; }
    const std::shared_ptr<ui::Label>& calendarDownLab() const { return m_calendarDownLab; }
    const std::shared_ptr<ui::ImageView>& calendarLevelImageView() const { return m_calendarLevelImageView; }
    const std::shared_ptr<ui::ImageView>& calendarCountry() const { return m_calendarCountry; }
    const std::shared_ptr<ui::View>& calendarCountryBg() const { return m_calendarCountryBg; }

private:
    void showImpact(const std::string& newsanal);

    ui::LayoutBindings m_bindings;
    std::string m_newsTitle, m_newsTime, m_newsType, m_level, m_country;
    std::string m_currentvalue, m_previousvalue, m_forecasevalue, m_newsanal;
    std::shared_ptr<ui::Label> m_timeLabel;
    std::shared_ptr<ui::Label> m_newsTitleLabel;
    std::shared_ptr<ui::View> m_leftLineImage;
    std::shared_ptr<ui::ImageView> m_leftTypeImage;
    std::shared_ptr<ui::View> m_footLineUIImageView;
    std::shared_ptr<ui::View> m_calendarUIView;
    std::shared_ptr<ui::Label> m_calendarPreviousLab;
    std::shared_ptr<ui::Label> m_calendarForecasevaLab;
    std::shared_ptr<ui::Label> m_calendarCurrentLab;
    std::shared_ptr<ui::Label> m_calendarUpLab;
    std::shared_ptr<ui::Label> m_calendarDownLab;
    std::shared_ptr<ui::ImageView> m_calendarLevelImageView;
    std::shared_ptr<ui::View> m_calendarCountryBg;
    std::shared_ptr<ui::ImageView> m_calendarCountry;
};
