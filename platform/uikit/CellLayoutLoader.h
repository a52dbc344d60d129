#pragma once
// Fills a table row with the content of a layout file: the row and its
// content view take the layout's size. A layout that cannot be loaded is
// logged with its name and leaves the row empty.

#include <string_view>

namespace ui {

class LayoutBindings;
class TableViewCell;

class CellLayoutLoader {
public:
    static bool fill(TableViewCell& cell, std::string_view layoutName, LayoutBindings& bindings);
};

}  // namespace ui
