#pragma once
// What the game's lists share: reading the service's items, the paging key
// of the last item held and the texts of the pull strips.

#include "platform/foundation/Value.h"

#include <string>

namespace ui {
class ScrollView;
}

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
};
