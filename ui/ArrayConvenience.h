#pragma once
// Moving one element inside a list.

#include <cstddef>
#include <vector>

namespace ui {

// Takes the element out at `from` and inserts it at `to`, or appends it when
// `to` is not below the count left after the removal. Nothing when the two
// are equal or `from` is out of range.
template <typename T>
void moveObjectFromIndex(std::vector<T>& list, std::size_t from, std::size_t to)
{
    if (from == to || from >= list.size())
        return;
    T element = std::move(list[from]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(from));
    if (to < list.size())
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), std::move(element));
    else
        list.push_back(std::move(element));
}

}  // namespace ui
