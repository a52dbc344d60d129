#pragma once
// A row of a player's play history: start and end ("MM/dd HH:mm", device
// time), the instrument, the period, the return and the score, on the row
// background. 56 points high.

#include "platform/foundation/Value.h"
#include "platform/uikit/LayoutBindings.h"
#include "platform/uikit/TableViewCell.h"

#include <memory>
#include <string>

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class M2001PersonalHistoryViewCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "HistoryCellIdentifier";
    static constexpr const char* kLayoutName = "M2001PersonalHistoryViewCell";
    static constexpr double kHeight = 56;

    // A new cell from the layout, fitted to the phone; null when it cannot
    // be loaded (logged).
    static std::shared_ptr<M2001PersonalHistoryViewCell> m2001HistoryCell();
    static const char* m2001HistoryCellIdentifier() { return kReuseIdentifier; }
    // "30分钟" for "min30"...; "30分钟" for a period it does not know.
    static std::string klineTypeName(const std::string& klineType);
    // Epoch seconds as "MM/dd HH:mm" in the device's time zone.
    static std::string timeText(const std::string& epochSeconds);

    M2001PersonalHistoryViewCell();
    // Shows a play record of the service.
    void setRecord(const ns::Value& record);

private:
    void initCell();

    ui::LayoutBindings m_bindings;
    std::shared_ptr<ui::ImageView> m_background;
    std::shared_ptr<ui::Label> m_startTime, m_endTime, m_category, m_klineType, m_yield, m_score;
};
