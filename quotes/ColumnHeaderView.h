#pragma once
// The grey 320 x 24 column header of the gold-price and ETF tables: centred
// black bold 16-point titles at fixed x positions and widths.

#include <initializer_list>
#include <memory>

namespace ui {
class View;
}

namespace ColumnHeaderView {

struct Column {
    const char* title;
    double x;
    double width;
};

constexpr double kHeight = 24;

std::shared_ptr<ui::View> make(std::initializer_list<Column> columns);

}  // namespace ColumnHeaderView
