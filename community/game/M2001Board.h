#pragma once
// What the game's screens share: reading the service's items, the paging
// key of the last item held, the texts of the pull strips, the rows of
// their lists and the frame changes of the 3.5-inch phone.

#include "platform/foundation/Value.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewCell.h"

#include <memory>
#include <string>

class M2001Board {
public:
    // A page holds at most this many items: fewer means there is no next one.
    static constexpr std::size_t kPageSize = 30;

    // The value under `key` as text; "" when missing or null.
    static std::string textOf(const ns::Value& dict, const char* key);
    // The array under `key` of a reply; empty when missing or no array.
    static ns::Value arrayOf(const ns::Value& body, const char* key);
    // The integer under `key` of the last item, as the service pages by it
    // ("%i"); "" for an empty list.
    static std::string lastIdOf(const ns::Value& items, const char* key);
    // The pull-down and pull-up texts on a list with both strips.
    static void setPullTexts(ui::ScrollView& list);
    // Moves the view by `dx` and widens it by `dWidth` points.
    static void adjustFrame(ui::View& view, double dx, double dWidth);

    // A row the table can reuse, else a new one from its layout, filled;
    // a plain row when the layout cannot be loaded (logged).
    template <typename Cell, typename Fill>
    static std::shared_ptr<ui::TableViewCell> row(ui::TableView& table, std::shared_ptr<Cell> (*make)(), Fill fill)
    {
        auto cell = std::dynamic_pointer_cast<Cell>(table.dequeueReusableCell(Cell::kReuseIdentifier));
        if (!cell)
            cell = make();
        if (!cell)
            return std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, Cell::kReuseIdentifier);
        fill(*cell);
        return cell;
    }
};
