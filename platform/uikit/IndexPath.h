#pragma once
// A row in a table: section and row.

#include <compare>

namespace ui {

struct IndexPath {
    int section { 0 };
    int row { 0 };

    auto operator<=>(const IndexPath&) const = default;
};

}  // namespace ui
