#pragma once
// What the tests read of a press index and the program does not; only
// tests include it.

#include "platform/web/WebPressIndex.h"

#include <cstddef>

namespace ui {

class WebPressIndexTestAccess {
public:
    // The bands the boxes are filed in: at most WebPressIndex::kMostBands.
    static std::size_t bandCount(const WebPressIndex& index)
    {
        return index.m_bandStarts.empty() ? 0 : index.m_bandStarts.size() - 1;
    }
};

}  // namespace ui
