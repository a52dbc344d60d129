#pragma once
// One event of the financial calendar: the clock time on a time line, the
// country's flag, country and event name (two lines at most), importance
// stars, the previous, forecast and actual values under their captions,
// and a state button: "已公布" on red, orange or green by importance, or,
// while the figure is pending ("待公布"), "     点击提醒" on the alarm clock.
// Important events ("高") are drawn in red.
//
// The views come from the layout "QVCalendarCell". setData sets every view
// the row decides, so a reused cell shows nothing of another row.

#include "platform/foundation/ValueFwd.h"
#include "platform/uikit/LayoutBindings.h"
#include "platform/uikit/TableViewCell.h"

#include <memory>
#include <string>
#include <string_view>

namespace ui {
class Button;
class ImageView;
class Label;
}

class QVCalendarCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "K_QVCalendarCellIdentifier";
    static constexpr const char* kLayoutName = "QVCalendarCell";
    static constexpr const char* kPending = "待公布";
    static constexpr const char* kRemindTitle = "     点击提醒";
    static constexpr const char* kRemindedTitle = "     已加提醒";
    static constexpr double kItemWidth = 159;
    static constexpr double kItemFontSize = 15;

    // A new cell from the layout, after initCell; null when the layout
    // cannot be loaded (logged).
    static std::shared_ptr<QVCalendarCell> loadFromLayout();

    QVCalendarCell();

    // The event name wraps over two lines at most.
    void initCell();
    void setData(const ns::Value& row);

    // The height of "country item" in the bold 15-point font within 159
    // points, no more than two lines.
    static double labelHeight(std::string_view text);
    // The height of two lines of the event name: a longer name is cut there.
    static double twoLinesHeight();
    static double cellHeight(const ns::Value& row);
    static const ui::Color& remindColor();

    const std::shared_ptr<ui::Button>& stateButton() const { return m_stateButton; }
    const std::shared_ptr<ui::ImageView>& itemCountry() const { return m_itemCountry; }
    const std::shared_ptr<ui::Label>& itemTime() const { return m_itemTime; }
    const std::shared_ptr<ui::Label>& itemItem() const { return m_itemItem; }
    const std::shared_ptr<ui::Label>& itemLastValue() const { return m_itemLastValue; }
    const std::shared_ptr<ui::Label>& itemPrediction() const { return m_itemPrediction; }
    const std::shared_ptr<ui::Label>& itemActual() const { return m_itemActual; }
    const std::shared_ptr<ui::Label>& itemLab1() const { return m_itemLab1; }
    const std::shared_ptr<ui::ImageView>& itemImportanceImageView() const { return m_itemImportanceImageView; }

private:
    ui::LayoutBindings m_bindings;
    std::string m_country, m_item, m_importance, m_lastValue, m_prediction, m_actual, m_time, m_timeTemp;
    std::shared_ptr<ui::Button> m_stateButton;
    std::shared_ptr<ui::ImageView> m_itemCountry;
    std::shared_ptr<ui::Label> m_itemTime;
    std::shared_ptr<ui::Label> m_itemItem;
    std::shared_ptr<ui::Label> m_itemLastValue;
    std::shared_ptr<ui::Label> m_itemPrediction;
    std::shared_ptr<ui::Label> m_itemActual;
    std::shared_ptr<ui::Label> m_itemLab1;
    std::shared_ptr<ui::Label> m_itemLab2;
    std::shared_ptr<ui::Label> m_itemLab3;
    std::shared_ptr<ui::View> m_leftLineImage;
    std::shared_ptr<ui::ImageView> m_itemImportanceImageView;
    std::shared_ptr<ui::View> m_itemSeparator;
    std::shared_ptr<ui::View> m_itemUIView;
};
