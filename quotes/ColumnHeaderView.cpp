/*
 * Builds a header view with one label per column and hands it to the caller, keeping nothing
 * itself.
 */
#include "quotes/ColumnHeaderView.h"

#include "platform/uikit/Label.h"
#include "platform/uikit/View.h"

namespace ColumnHeaderView {

std::shared_ptr<ui::View> make(std::initializer_list<Column> columns)
{
    auto header = std::make_shared<ui::View>(ui::Rect { 0, 0, 320, kHeight });
    header->setBackgroundColor(ui::Color::fromRGB255(160, 160, 160));
    for (const Column& column : columns) {
        // Positions and widths are used as given; the caller must keep columns apart and within
        // the 320-point strip.
        auto label = std::make_shared<ui::Label>(ui::Rect { column.x, 0, column.width, kHeight });
        label->setText(column.title);
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setTextColor(ui::Color::black());
        label->setFont(ui::Font::boldSystemFont(16));
        // A clear background lets the header's grey show behind the title.
        label->setBackgroundColor(ui::Color::clear());
        header->addSubview(label);
    }
    return header;
}

}  // namespace ColumnHeaderView
