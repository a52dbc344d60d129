#pragma once
// One day of the calendar's strip: the day number over its weekday. The
// chosen day is black and bold on white, the others grey on light grey;
// every day cell hears which day was chosen through the notification
// "K_NOTIF_QVCalendarCollectionCell" (user info {"selectDay": date}).
// A tap on the day sends TouchUpInside. The views come from the layout
// "QVCalendarCollectionCell".

#include "platform/foundation/Value.h"
#include "platform/uikit/Control.h"
#include "platform/uikit/LayoutBindings.h"

#include <memory>

namespace ns {
struct Notification;
}
namespace ui {
class ImageView;
class Label;
}

class QVCalendarCollectionCell : public ui::Control {
public:
    static constexpr const char* kNotification = "K_NOTIF_QVCalendarCollectionCell";
    static constexpr const char* kLayoutName = "QVCalendarCollectionCell";
    static constexpr double kWidth = 48;
    static constexpr double kHeight = 49;

    // A new cell from the layout, observing the chosen day; null when the
    // layout cannot be loaded (logged).
    static std::shared_ptr<QVCalendarCollectionCell> loadFromLayout();

    QVCalendarCollectionCell();
    ~QVCalendarCollectionCell() override;

    void initCell();
    // The strip entry {"day", "week", "yyyy-mm-dd"}.
    void initData(const ns::Value& entry);
    void handleUdpNotification(const ns::Notification& notification);

    const ns::Value& cellDict() const { return m_cellDict; }
    const std::shared_ptr<ui::Label>& day() const { return m_day; }
    const std::shared_ptr<ui::Label>& week() const { return m_week; }
    const std::shared_ptr<ui::ImageView>& imageView() const { return m_imageView; }

private:
    ui::LayoutBindings m_bindings;
    ns::Value m_cellDict;
    std::shared_ptr<ui::ImageView> m_imageView;
    std::shared_ptr<ui::Label> m_day;
    std::shared_ptr<ui::Label> m_week;
};
