#pragma once
// Fills a table row with the content of a layout file, sized as the layout
// says; false (logged) when the layout cannot be loaded.

namespace ui {
class LayoutBindings;
class TableViewCell;
}

class LayoutCellLoader {
public:
    static bool fill(ui::TableViewCell& cell, const char* layoutName, ui::LayoutBindings& bindings);
};
